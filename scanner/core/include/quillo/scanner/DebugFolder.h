#pragma once

#include <QString>

namespace quillo::scanner {

// The code folder of DEBUG mode: $QUILLO_DEBUG_CODE_FOLDER when set, else QuilloDebug/Code in the
// user's home folder.
QString DebugCodeFolder();

} // namespace quillo::scanner
