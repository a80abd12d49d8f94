#pragma once

#include <QString>

namespace quillo::scanner {

// What became of an archive's mails in one pass.
struct ArchiveTally {
    qint32 handled = 0; // moved to "Erledigt"
    qint32 failed = 0;  // moved to "Fehler"
    qint32 left = 0;    // still in the archive: the plug-in failed, or the pass stopped before it
    QString pluginFailure; // the plug-in's answer for the last mail it refused or failed on
};

} // namespace quillo::scanner
