#pragma once

#include <QDir>
#include <QString>

namespace quillo::control {

// Where the target folder dialog opens: at the target directory the form shows, or, when that is
// gone, at its nearest existing parent. A relative text is taken from the working directory, as
// OK's existence check takes it; an empty text opens the home folder.
QString FolderDialogStartPath(const QString& targetDir, const QString& workingDir = QDir::currentPath());

} // namespace quillo::control
