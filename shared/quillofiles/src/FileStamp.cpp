/*
 * Takes a file's stamp from a single stat call, so its five values belong together, and compares
 * stamps field by field; one differing field makes them unequal. A symbolic link is followed, so
 * the stamp is that of its target.
 */
#include "quillo/FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace quillo {
namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

bool FileStamp::operator==(const FileStamp& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

std::optional<FileStamp> StampOf(const QString& path) {
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

} // namespace quillo
