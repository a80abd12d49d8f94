#pragma once

// The files both programs exchange ("Quillo.CSV", "Quillo.INI", "tobit.ini") are
// Windows-1252 with CR LF line ends, whatever the host.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillo {

QString DecodeCp1252(const QByteArray& bytes);

// Characters that Windows-1252 cannot hold become '?'; unmappable counts them.
QByteArray EncodeCp1252(const QString& text, int* unmappable = nullptr);

// Lines end at CR (a directly following LF is skipped) or at a lone LF.
QStringList SplitAnsiLines(const QString& text);

// Reads a whole file as Windows-1252 lines; nullopt when it cannot be read, and reason then holds
// the system's own words for the failure (without the path: callers name the file in their text).
std::optional<QStringList> ReadAnsiLines(const QString& path, QString* reason = nullptr);

struct WriteResult {
    bool ok = false;
    int unmappable = 0; // characters written as '?'
    QString error;      // what failed and where, when !ok
    QString reason;     // the system's own words for the failure alone, when !ok
};

// Writes every line followed by CR LF, replacing the target as a whole or not at all.
WriteResult WriteAnsiLines(const QString& path, const QStringList& lines);

} // namespace quillo
