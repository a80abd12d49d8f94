#pragma once

#include "quillo/AnsiText.h"

#include <QDir>

#include <optional>

namespace quillo {

// The lines of a shared text file; a failure reads "<path>: <the system's reason>".
inline std::optional<QStringList> ReadNamedLines(const QString& path, QString* error) {
    QString reason;
    std::optional<QStringList> lines = ReadAnsiLines(path, &reason);
    if (!lines && error)
        *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
    return lines;
}

} // namespace quillo
