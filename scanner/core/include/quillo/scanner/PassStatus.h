#pragma once

// What the scanner did, kept in a small file beside the control file so that an administrator can
// read it without the main window: while the scanner runs and after it ended.

#include "quillo/scanner/ArchiveTally.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillo::scanner {

struct ArchiveStatus {
    QString archive;
    QString method;
    QString targetDir;
    QString version;   // the plug-in's version; empty without one
    QString doneCount; // the done counter after the pass, as the grid shows it
    bool active = false;
    QDateTime lastPass; // null when no pass has reached the archive yet
    ArchiveTally tally;
    QString lastFailure;               // the last failure reported while the archive was processed
    QList<MailFailure> recentFailures; // the last mails that went to "Fehler" or stayed, newest last
};

struct PassStatus {
    QDateTime written;
    QDateTime nextPass;
    QList<ArchiveStatus> archives;
};

// Beside the control file in the code folder.
QString PassStatusPathIn(const QString& codeFolder);

// Written to a temporary file and renamed over the old one, so a reader never sees half a file.
bool WritePassStatus(const QString& path, const PassStatus& status, QString* error);
std::optional<PassStatus> ReadPassStatus(const QString& path, QString* error);

// "Eingang: 12 Erledigt, 1 Fehler, 0 übrig"
QString PassJournalLine(const ArchiveStatus& archive);

// The status as a table for a terminal, one archive a line, with the next pass's time above.
QString PassStatusTable(const PassStatus& status);

} // namespace quillo::scanner
