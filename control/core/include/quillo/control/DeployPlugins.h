#pragma once

#include "quillo/Ui.h"

#include <QString>
#include <QStringList>

namespace quillo::control {

// The groupware client's own library, which stays in the program folder: every name that is part
// of "dvapi32.dll".
bool IsClientLibrary(const QString& name);

// Takes away the group's and others' write permission: the programs load no library that others
// could change.
void RemoveSharedWrite(const QString& path);

// Copies the plug-in libraries ("*.dll") that lie in programFolder into codeFolder. A library that
// already exists there is never replaced, a copy is writable by its owner only, and the groupware
// client's own library ("dvapi32.dll") stays behind. Copies that fail are reported together in one
// box; the rest still go. Returns the names copied.
QStringList DeployPlugins(Ui& ui, const QString& programFolder, const QString& codeFolder);

} // namespace quillo::control
