/*
 * Remembers refused ways for each folder as one bit per Way, keyed by device and inode, so
 * different paths to one folder share an entry.
 */
#include "ExportWays.h"

namespace quillo::filedrop {
namespace {

unsigned bit(Way way) {
    return 1u << static_cast<unsigned>(way);
}

} // namespace

bool FolderWays::mayTry(dev_t device, ino_t inode, Way way) const {
    // Answered before the lookup, so even a refuse() of this way cannot leave an export without
    // any.
    if (way == Way::ReserveAndWriteIn)
        return true;
    const auto it = folders_.find({device, inode});
    return it == folders_.end() || !(it->second.refused & bit(way));
}

void FolderWays::refuse(dev_t device, ino_t inode, Way way) {
    folders_[{device, inode}].refused |= bit(way);
}

bool FolderWays::firstVisit(dev_t device, ino_t inode) {
    Known& known = folders_[{device, inode}];
    return !std::exchange(known.visited, true);
}

} // namespace quillo::filedrop
