#pragma once

// One archive of a scan pass: a fresh logon, the three sub-archives, and every mail of the
// archive handed to its plug-in, logged into "Log" and moved by the plug-in's verdict.

#include "quillo/Ui.h"
#include "quillo/scanner/ArchiveTally.h"
#include "quillo/scanner/Clock.h"

#include "quillo/PluginTable.h"

#include <QString>

namespace quillo::scanner {

struct ArchiveJob {
    QString archive;
    QString targetDir;
    // Entry 0 of the table (no instance) stands for no plug-in: every call to it fails.
    const plugins::PluginEntry& plugin;
    ArchiveTally* tally = nullptr; // filled with what became of the mails, when given
};

inline constexpr qint32 kArchiveMissing = -2;

// The number of entries the archive held (every kind, counted before any is processed), or
// kArchiveMissing after telling the user. Any failure outside the plug-in calls stops the archive
// quietly: the connection is logged off and the count reached so far (0 before the entries were
// counted) is returned. A sub-archive that cannot be created ends the program through ui.end().
qint32 ProcessArchive(const ArchiveJob& job, Ui& ui, const Clock& clock);

} // namespace quillo::scanner
