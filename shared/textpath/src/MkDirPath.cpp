#include "quillo/TextPath.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace quillo {
namespace {

// Only the native POSIX root and relative paths can be created on this host; a drive or network
// root names nothing here.
bool isNativeRoot(const QString& root) {
    return root.isEmpty() || root == u'/';
}

int createOne(const QString& directory) {
    std::error_code error;
    std::filesystem::create_directory(std::filesystem::path(directory.toStdString()), error);
    return error ? error.value() : 0;
}

} // namespace

int MkDirPath(const QString& path) {
    if (path.isEmpty())
        return ENOENT;
    // FileOrFolderExist never finds a path with wildcards, so creating one would make callers ask forever.
    if (path.contains(u'*') || path.contains(u'?'))
        return EINVAL;

    const PathRoot split = SplitPathRoot(path);
    if (!split.valid)
        return EINVAL;
    if (!isNativeRoot(split.root))
        return ENOENT;

    QString prefix = split.root;
    for (const QString& step : QDir::fromNativeSeparators(split.rest).split(u'/', Qt::SkipEmptyParts)) {
        if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
            prefix += u'/';
        prefix += step;
        if (QFileInfo(prefix).isDir())
            continue;
        if (const int error = createOne(prefix))
            return error;
    }
    return 0;
}

} // namespace quillo
