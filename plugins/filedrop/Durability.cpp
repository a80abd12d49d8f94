/*
 * Asks the kernel for the type of the file system behind the open folder; a failed query answers
 * false.
 */
#include "Durability.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace quillo::filedrop {

bool KeepsNothingOnDisk(int folderFd) {
    struct statfs fs {};
    if (fstatfs(folderFd, &fs) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == TMPFS_MAGIC || type == RAMFS_MAGIC;
}

} // namespace quillo::filedrop
