#include "quillo/AnsiText.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace quillo {

QStringList SplitAnsiLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

std::optional<QStringList> ReadAnsiLines(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot open %1 for reading: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error =
                QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    return SplitAnsiLines(DecodeCp1252(bytes));
}

WriteResult WriteAnsiLines(const QString& path, const QStringList& lines) {
    WriteResult result;
    const QString where = QDir::toNativeSeparators(path);
    QByteArray bytes;
    for (const QString& line : lines) {
        int missing = 0;
        bytes += EncodeCp1252(line, &missing);
        bytes += "\r\n";
        result.unmappable += missing;
    }

    // The target is replaced only once the whole content is safely on disk.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error =
            QStringLiteral("Cannot create a temporary file beside %1: %2").arg(where, file.errorString());
        return result;
    }
    if (file.write(bytes) != bytes.size()) {
        result.error = QStringLiteral("Cannot write %1: %2").arg(where, file.errorString());
        return result;
    }
    if (!file.commit()) {
        result.error = QStringLiteral("Cannot replace %1: %2").arg(where, file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace quillo
