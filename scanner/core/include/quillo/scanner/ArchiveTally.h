#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace quillo::scanner {

// A mail the plug-in refused (it went to "Fehler") or failed on (it stays for the next pass).
struct MailFailure {
    QDateTime when;
    QString subject;
    bool stayed = false;
    QString answer; // the plug-in's result text without its first character
};

// What became of an archive's mails in one pass.
struct ArchiveTally {
    static constexpr qint32 Unknown = -1; // `left` when the archive's list was never read

    qint32 handled = 0; // moved to "Erledigt"
    qint32 failed = 0;  // moved to "Fehler"
    qint32 left = 0;    // still in the archive: the plug-in failed, or the pass stopped before it; or Unknown
    QString pluginFailure;           // the plug-in's answer for the last mail it refused or failed on
    QList<MailFailure> mailFailures; // every such mail of the pass, in order
};

} // namespace quillo::scanner
