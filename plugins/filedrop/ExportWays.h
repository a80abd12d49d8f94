#pragma once

#include <map>
#include <sys/types.h>
#include <utility>

namespace quillo::filedrop {

// How an export gets its final name, in order of preference. Every way gives the name exclusively
// and never replaces a file; the first three show it only with the whole file behind it.
enum class Way {
    UnnamedFile,       // O_TMPFILE, then linkat
    HiddenRename,      // a hidden name, then renameat2(RENAME_NOREPLACE)
    HiddenLink,        // a hidden name, then link (the hidden name is removed)
    ReserveThenRename, // O_CREAT|O_EXCL reserves the name, the hidden file is renamed over it
    ReserveAndWriteIn, // O_CREAT|O_EXCL, the bytes written in place, removed on any failure
};
constexpr Way kWaysInOrder[] = {Way::UnnamedFile, Way::HiddenRename, Way::HiddenLink, Way::ReserveThenRename,
                                Way::ReserveAndWriteIn};

// What each target folder turned out not to support, so that each folder is asked once and not
// once per attachment; also whether its leftovers were cleared. The last way is always open.
class FolderWays {
public:
    bool mayTry(dev_t device, ino_t inode, Way way) const;
    void refuse(dev_t device, ino_t inode, Way way);

    // True the first time it is asked for a folder.
    bool firstVisit(dev_t device, ino_t inode);

private:
    struct Known {
        unsigned refused = 0;
        bool visited = false;
    };
    std::map<std::pair<dev_t, ino_t>, Known> folders_;
};

} // namespace quillo::filedrop
