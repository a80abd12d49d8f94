#pragma once

#include <QtGlobal>

namespace quillo::scanner {

// What became of an archive's mails in one pass.
struct ArchiveTally {
    qint32 handled = 0; // moved to "Erledigt"
    qint32 failed = 0;  // moved to "Fehler"
    qint32 left = 0;    // still in the archive: the plug-in failed, or the pass stopped before it
};

} // namespace quillo::scanner
