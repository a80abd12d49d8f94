/*
 * Keeps the version texts in one list and flattens any such list into display rows, one for each
 * line of text. HistoryRows() carries two things from entry to entry: the current colour and
 * whether the previous entry began with an empty line.
 */
#include "VersionHistory.h"

namespace quillo::scanner::gui {

const QList<VersionEntry>& VersionHistory() {
    static const QList<VersionEntry> entries = {
        {QStringLiteral("(2.3)-0048"), QStringLiteral("Prüfen der Bildschirmkoordinaten beim Start.")},
        {QStringLiteral("(2.3)-0042"), QStringLiteral("Quillo kann sich selbst zeitgesteuert terminieren.\r\n"
                                                      "Einstellung der 'Downtime' mit QuilloControl\r\n"
                                                      "Angepasst auf David Zehn")},
        {QStringLiteral("(2.2)-0018"),
         QStringLiteral("Quillo prüft Existenz der Zielverzeichnisse zu Beginn")},
        {QStringLiteral("(2.0)-0013"),
         QStringLiteral(
             "Quillo jetzt als Rahmenprogramm - Verarbeitung in Form von PlugIns dynamisch ergänzbar")},
        {QStringLiteral("(1.0)-0012"), QStringLiteral("Ausgabedatei ORDER.XML jetzt order.xml")},
        {QStringLiteral("(1.0)-0011"),
         QStringLiteral(
             "Splash-Screen mit Hinweis auf Verbindung zum David, Verbindungsfehler abgefangen,\r\n"
             "Versionsübersicht eingebaut")},
    };
    return entries;
}

QList<HistoryRow> HistoryRows(const QList<VersionEntry>& entries) {
    QList<HistoryRow> rows;
    // Flipped before its first use, so the first entry comes out white.
    bool white = false;
    bool previousBeganEmpty = false;
    for (const VersionEntry& entry : entries) {
        white = !white;
        QStringList lines =
            QString(entry.text).replace(QStringLiteral("\r\n"), QStringLiteral("\r")).split(u'\r');
        // Splitting even an empty text gives one empty string, so there is a first line to take.
        const QString first = lines.takeFirst();
        if (!first.isEmpty())
            rows.append({entry.tag, first, white});
        else if (!previousBeganEmpty)
            rows.append({QString(), QString(), white});
        // Changes something only when this entry has added no row yet. Two entries with empty
        // texts give one row: the first adds it in white, the second turns it to the button-face
        // colour.
        if (!rows.isEmpty())
            rows.last().white = white;
        previousBeganEmpty = first.isEmpty();
        for (const QString& line : lines)
            rows.append({QString(), line, white});
    }
    return rows;
}

} // namespace quillo::scanner::gui
