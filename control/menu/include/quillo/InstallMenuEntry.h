#pragma once

#include "quillo/AnsiText.h"
#include "quillo/Ui.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillo {

// Everything the installation takes from its surroundings, so tests can set it.
struct MenuInstallSetup {
    QString windowsFolder;             // where the InfoCenter's "tobit.ini" lives
    QString virtualStoreWindowsFolder; // the per-user copy of the Windows folder
    QString programFolder;             // folder of the running executable
    QString programFileName;           // the executable's file name as it is on disk
    QDateTime now;                     // names the backup
    // Writes the new file (WriteAnsiLines); tests put a failing writer here.
    std::function<WriteResult(const QString& path, const QStringList& lines)> writeLines = WriteAnsiLines;

    static MenuInstallSetup current();
};

// Adds or updates the settings tool's entry in the archive context menu of the InfoCenter
// and reports the outcome in a message box. Some failures end the program through ui.end().
void InstallMenuEntry(Ui& ui, const MenuInstallSetup& setup);

} // namespace quillo
