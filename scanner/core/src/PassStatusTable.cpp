/*
 * Turns pass results into text: one journal line for a single pass, and a table of all archives.
 * The table is built in stages: collect the cells, escape them, measure the columns, pad the rows,
 * then add the last failures and the recently failed mails below. Measuring has to follow
 * escaping, which can change a cell's length.
 */
#include "quillo/scanner/PassStatus.h"

#include "quillo/EscapedText.h"
#include "quillo/scanner/MailFailures.h"

#include <QStringList>

#include <algorithm>

namespace quillo::scanner {

namespace {

// The dash keeps the column filled for a time that is not set, such as the last pass of an archive
// that has had none.
QString ShortTime(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

// How many mails wait: "?" when the archive's list could not be read (the logon failed, say).
QString LeftText(qint32 left) {
    return left == ArchiveTally::Unknown ? QStringLiteral("?") : QString::number(left);
}

} // namespace

QString PassJournalLine(const ArchiveStatus& a) {
    // One arg() call: an archive name holding "%1" comes out as it is.
    return QStringLiteral("%1: %2 Erledigt, %3 Fehler, %4 übrig")
        .arg(EscapeOutsideText(a.archive), QString::number(a.tally.handled), QString::number(a.tally.failed),
             LeftText(a.tally.left));
}

QString PassStatusTable(const PassStatus& status) {
    const QStringList header = {QStringLiteral("ARCHIVE"),  QStringLiteral("ACTIVE"),
                                QStringLiteral("METHOD"),   QStringLiteral("VERSION"),
                                QStringLiteral("DONE"),     QStringLiteral("LAST PASS"),
                                QStringLiteral("ERLEDIGT"), QStringLiteral("FEHLER"),
                                QStringLiteral("LEFT"),     QStringLiteral("TARGET")};
    // The header is the first row, so it is escaped, measured and padded like the rest. Each row
    // must have its cells in the header's order and no more of them, since widths has one place
    // per header cell.
    QList<QStringList> rows{header};
    for (const ArchiveStatus& a : status.archives)
        rows.append({a.archive, a.active ? QStringLiteral("yes") : QStringLiteral("no"), a.method,
                     a.version.isEmpty() ? QStringLiteral("-") : a.version, a.doneCount,
                     ShortTime(a.lastPass), QString::number(a.tally.handled), QString::number(a.tally.failed),
                     LeftText(a.tally.left), a.targetDir});
    // The file may have been edited by hand: nothing in it reaches the terminal raw.
    for (QStringList& row : rows)
        for (QString& cell : row)
            cell = EscapeOutsideText(cell);
    QList<qsizetype> widths(header.size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());

    QString text = QStringLiteral("written %1, next pass %2\n\n")
                       .arg(ShortTime(status.written), ShortTime(status.nextPass));
    for (const QStringList& row : rows) {
        QString line;
        // Every column but the last is padded to its width plus two blanks: if ARCHIVE with 7
        // characters is the widest cell, the next column starts at offset 9. The last stays
        // unpadded, which avoids trailing blanks.
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].leftJustified(widths[c] + 2) : row[c];
        text += line + u'\n';
    }
    // These blocks start with a line break instead of ending with one. As the table ends with a
    // break, the first block is set off by an empty line.
    for (const ArchiveStatus& a : status.archives)
        if (!a.lastFailure.isEmpty())
            text += u'\n' + EscapeOutsideText(a.archive) + QStringLiteral(": last failure: ") +
                    EscapeOutsideText(a.lastFailure);
    for (const ArchiveStatus& a : status.archives) {
        if (a.recentFailures.isEmpty())
            continue;
        // The archive name is escaped again here because only the copies in rows were escaped, not
        // status itself.
        text += u'\n' + EscapeOutsideText(a.archive) +
                QStringLiteral(": last failed mails (hand them over again: mailstore mv ") +
                EscapeOutsideText(a.archive) + QStringLiteral("/Fehler ") + EscapeOutsideText(a.archive) +
                QStringLiteral(" --all):");
        // MailFailureText escapes the subject and the answer itself and puts each failure on a
        // single line.
        for (const MailFailure& f : a.recentFailures)
            text += QStringLiteral("\n  ") + ShortTime(f.when) + QStringLiteral("  ") + MailFailureText(f);
    }
    // Needed after the failure blocks, which leave their last line open; a table without them
    // already ends in a line break.
    if (text.endsWith(u'\n') == false)
        text += u'\n';
    return text;
}

} // namespace quillo::scanner
