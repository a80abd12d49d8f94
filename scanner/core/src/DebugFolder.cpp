/*
 * Picks the folder for debug code: a non-empty QUILLO_DEBUG_CODE_FOLDER is returned unchanged,
 * otherwise the result is QuilloDebug/Code under the home directory.
 */
#include "quillo/scanner/DebugFolder.h"

#include "quillo/TextPath.h"

#include <QDir>

namespace quillo::scanner {

QString DebugCodeFolder() {
    const QString configured = qEnvironmentVariable("QUILLO_DEBUG_CODE_FOLDER");
    if (!configured.isEmpty())
        return configured;
    return JoinPath(JoinPath(QDir::homePath(), QStringLiteral("QuilloDebug")), QStringLiteral("Code"));
}

} // namespace quillo::scanner
