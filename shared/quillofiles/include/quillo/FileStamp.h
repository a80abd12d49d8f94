#pragma once

#include <QString>

#include <ctime>
#include <optional>
#include <sys/types.h>

namespace quillo {

// What tells one state of a file from the next. The modification time alone does not: FAT and SMB
// keep it in 2-second steps, so two saves within one step look alike. A save replaces the file
// (a new inode) or at least changes its size or change time, which are kept to the nanosecond.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileStamp& other) const;
};

// Nothing when no regular file is there.
std::optional<FileStamp> StampOf(const QString& path);

} // namespace quillo
