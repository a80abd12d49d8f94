/*
 * Lets Qt callers test a path, cut text at its first NUL and join a folder with a name.
 */
#include "quillo/TextPath.h"

#include <QDir>

namespace quillo {

int FileOrFolderExist(const QString& path) {
    return FileOrFolderExist(path.toStdString());
}

QString NullTrim(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    const QChar separator = QDir::separator();
    // "/a/b/" gets no second separator, even where the native one is a backslash.
    if (folder.endsWith(separator) || folder.endsWith(u'/'))
        return folder + name;
    return folder + separator + name;
}

} // namespace quillo
