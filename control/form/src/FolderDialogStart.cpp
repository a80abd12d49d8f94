#include "quillo/control/FolderDialogStart.h"

#include <QFileInfo>

namespace quillo::control {

QString FolderDialogStartPath(const QString& targetDir, const QString& workingDir) {
    if (targetDir.trimmed().isEmpty())
        return QDir::homePath();
    QString path = QDir::cleanPath(QDir(workingDir).absoluteFilePath(QDir::fromNativeSeparators(targetDir)));
    // A file in the way counts as missing: the dialog shows folders only.
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return QDir::homePath();
        path = parent;
    }
    return path;
}

} // namespace quillo::control
