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

namespace quillo::scanner {

// Mails of one archive whose hand-over ended in a move that failed on its way, by identity, with
// their verdicts. The store finishes such a move at its next listing: a mail missing from the next
// list has moved and counts then; one still listed is handed over again.
using MovesInDoubt = QHash<QString, plugins::Verdict>;

struct ArchiveJob {
    QString archive;
    QString targetDir;
    // Entry 0 of the table (no instance) stands for no plug-in: every call to it fails.
    const plugins::PluginEntry& plugin;
    ArchiveTally* tally = nullptr;        // filled with what became of the mails, when given
    MovesInDoubt* movesInDoubt = nullptr; // kept by the caller from pass to pass, when given
};

inline constexpr qint32 kArchiveMissing = -2;

struct ArchiveOutcome {
    // The entries gone through: every one of the archive (all kinds) when nothing stopped it, so
    // the done counter counts each mail once even after an interrupted pass. kArchiveMissing after
    // telling the user.
    qint32 count = 0;
    // Empty, or what stopped the archive: its name, the step and the store's own words, one line.
    QString failure;
};

// A mail counts once its log entry is written and, when its verdict asks for it, it has moved.
// Any failure outside the plug-in calls stops the archive without a message box: the connection is
// logged off and the outcome names the failure. A sub-archive that cannot be created ends the
// program through ui.end().
ArchiveOutcome ProcessArchive(const ArchiveJob& job, Ui& ui, const Clock& clock);

} // namespace quillo::scanner
