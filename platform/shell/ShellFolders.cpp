/*
 * Picks base folders from environment variables and Qt's standard paths; the VirtualStore path is
 * built on the profile folder and inherits its empty result.
 */
#include "quillo/ShellFolders.h"

#include "quillo/TextPath.h"

#include <QDir>
#include <QStandardPaths>

namespace quillo {

QString WindowsFolder() {
    const QString fromEnvironment = qEnvironmentVariable("WINDIR");
    if (!fromEnvironment.isEmpty())
        return QDir::cleanPath(fromEnvironment);
    return JoinPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), "quillo/windows");
}

QString ProfileFolder() {
    const QString home = QDir::homePath();
    // QDir::homePath() falls back to the root folder without HOME, so "/" counts as a home only
    // when HOME is set.
    return home == QDir::rootPath() && qEnvironmentVariableIsEmpty("HOME") ? QString() : home;
}

QString VirtualStoreWindowsFolder() {
    const QString profile = ProfileFolder();
    if (profile.isEmpty())
        return {};
    return JoinPath(profile, "AppData/Local/VirtualStore/windows");
}

} // namespace quillo
