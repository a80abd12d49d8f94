#pragma once

#include "quillo/Ui.h"

#include <QString>

namespace quillo::control {

// After a package upgrade: deploys as start-up does, then replaces each plug-in library of the code
// folder whose Version is older than the one beside the program. Equal or newer ones, and ones whose
// version cannot be read, stay. The new file is renamed over the old, so a scanner that has the
// old one loaded keeps running on it. One box tells what was replaced and what failed.
// False when anything failed.
bool UpdatePlugins(Ui& ui, const QString& programFolder, const QString& codeFolder);

} // namespace quillo::control
