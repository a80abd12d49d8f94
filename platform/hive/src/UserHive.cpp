/*
 * Locates the current user's hive, opens it, and turns result codes into text. The environment is
 * consulted on each call to userHivePath, so openUserHive follows a changed variable.
 */
#include "quillo/Hive.h"

#include <QDir>
#include <QStandardPaths>

namespace quillo::hive {

QString userHivePath() {
    const QString fromEnvironment = qEnvironmentVariable("QUILLO_HIVE");
    // An empty variable counts as unset, so it falls through to the default under the
    // configuration folder.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("quillo/hive.sqlite3"));
}

std::unique_ptr<Hive> openUserHive() {
    return openHive(userHivePath());
}

QString resultText(Result result) {
    switch (result) {
    case Ok:
        return QStringLiteral("The operation completed successfully.");
    case NotFound:
        return QStringLiteral("The system cannot find the file specified.");
    case AccessDenied:
        return QStringLiteral("Access is denied.");
    case InvalidParameter:
        return QStringLiteral("The parameter is incorrect.");
    case Damaged:
        return QStringLiteral("The configuration registry database is corrupt.");
    case IoFailed:
        return QStringLiteral("An I/O operation initiated by the registry failed unrecoverably.");
    }
    // Reached only by a code with no case above; the text then carries its number.
    return QStringLiteral("Registry error %1.").arg(long(result));
}

} // namespace quillo::hive
