#pragma once

// One archive of a scan pass: a fresh logon, the three sub-archives, and every mail of the
// archive handed to its plug-in, logged into "Log" and moved by the plug-in's verdict.

#include "quillo/Ui.h"
#include "quillo/scanner/ArchiveTally.h"
#include "quillo/scanner/Clock.h"

#include "quillo/PluginCalls.h"
#include "quillo/PluginTable.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace quillo::scanner {

class HandOverRecord;

struct ArchiveJob {
    QString archive;
    QString targetDir;
    // Entry 0 of the table (no instance) stands for no plug-in: every call to it fails.
    const plugins::PluginEntry& plugin;
    ArchiveTally* tally = nullptr; // filled with what became of the mails, when given
    // Every hand-over from its start to its count, kept from pass to pass and across restarts.
    // Without it a pass that stops leaves its unconfirmed mails to be handed over again.
    HandOverRecord* record = nullptr;
};

inline constexpr qint32 kArchiveMissing = -2;

struct ArchiveOutcome {
    // The entries gone through: every one of the archive (all kinds) when nothing stopped it, so
    // the done counter counts each mail once even after an interrupted pass. kArchiveMissing after
    // telling the user.
    qint32 count = 0;
    // Empty, or what stopped the archive: its name, the step and the store's own words, one line.
    QString failure;
    // The mails in `count` whose hand-overs the record holds: marked counted once the counter is.
    QStringList counted;
};

// A mail counts once its log entry is written and, when its verdict asks for it, it has moved;
// with a record, a mail whose verdict is recorded is never handed over again: an earlier pass's
// hand-over is finished (log entry, move, count), and a mail whose hand-over was begun twice
// without a verdict (it stopped the scanner) goes to "Fehler" without the plug-in. Any failure outside the
// plug-in calls stops the archive without a message box: the connection is logged off and the outcome names
// the failure. A sub-archive that cannot be created ends the program through ui.end().
ArchiveOutcome ProcessArchive(const ArchiveJob& job, Ui& ui, const Clock& clock);

} // namespace quillo::scanner
