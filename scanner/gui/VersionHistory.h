#pragma once

// The program's version history as the version list shows it: newest first, one row per line,
// entries told apart by alternating row colours.

#include <QList>
#include <QString>

namespace quillo::scanner::gui {

struct VersionEntry {
    QString tag;
    QString text; // lines separated by CR LF
};

struct HistoryRow {
    QString tag; // only on an entry's first row
    QString text;
    bool white = false; // else the button-face colour
    bool operator==(const HistoryRow&) const = default;
};

const QList<VersionEntry>& VersionHistory();

// The first entry is white, the next button face, and so on. An entry whose first line is empty
// gives an empty row, unless the entry before began with an empty line too; then it adds no row
// and only recolours the row before.
QList<HistoryRow> HistoryRows(const QList<VersionEntry>& entries);

} // namespace quillo::scanner::gui
