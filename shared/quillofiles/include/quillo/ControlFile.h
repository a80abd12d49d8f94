#pragma once

// The control file "Quillo.CSV": one row per watched archive, fields separated by ";",
// Windows-1252 with CR LF. The settings tool writes it; both programs read it.

#include "quillo/AnsiText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quillo {

inline constexpr auto kControlFileHeader = u"ARCHIV;ZIEL;METHODE;AKTIV";

// One data line, every field exactly as read, so that a rewrite carries other rows unchanged.
struct ControlRow {
    QString archive;   // ARCHIV
    QString targetDir; // ZIEL
    QString method;    // METHODE: plug-in name
    QString active;    // AKTIV: "1" for an active row

    bool isActive() const { return IsActiveFlag(active); }
    bool operator==(const ControlRow&) const = default;

    // True exactly for "1".
    static bool IsActiveFlag(const QString& field) { return field == u"1"; }
};

// A line that begins with "ARCHIV;" (any letter case) is a header wherever it stands.
bool IsControlHeaderLine(const QString& line);

// Four fields taken with NextPart and ";": an empty field is skipped, so the fields after it move
// forward ("A;;M;1" gives target directory "M", method "1", active ""). An empty line gives an
// empty row.
ControlRow ParseControlLine(QString line);

// Every line becomes a row, in file order, except a header: the line after a header is read in its
// place, whatever it holds (a second header too); a header as the last line ends the rows.
QList<ControlRow> ParseControlLines(const QStringList& lines);

// nullopt when the file cannot be read (error says which file and why).
std::optional<QList<ControlRow>> ReadControlFile(const QString& path, QString* error = nullptr);

// The line written for a row: the fields joined by ";" without quotes; a field is put in quotes
// only where the bare line would read back as a different row (a ";" or a leading quote inside a
// field, an empty field followed by others, an archive that looks like the header).
// nullopt when a field holds a line break, which no line of the file can carry.
std::optional<QString> ControlLineFor(const ControlRow& row);

// Header plus one line per row, replacing the file through a temporary file. Fails without
// touching the file when a row cannot be written (see ControlLineFor).
WriteResult WriteControlFile(const QString& path, const QList<ControlRow>& rows);

} // namespace quillo
