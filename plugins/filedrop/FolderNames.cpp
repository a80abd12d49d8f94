#include "FolderNames.h"

#include "SichererDateiname.h"
#include "TemporaryName.h"

#include <cerrno>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

// Enough for the target folders of every archive a scanner watches; each costs one watch.
constexpr std::size_t kMostFolders = 32;
constexpr uint32_t kEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                             IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// inotify sees every change only where every change passes through this kernel.
bool changesAreAllLocal(int folderFd) {
    struct statfs fs {};
    if (fstatfs(folderFd, &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

} // namespace

FolderNames::FolderNames() : inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

std::string FolderNames::freeName(int folderFd, const std::string& folder, dev_t device, ino_t inode,
                                  const std::string& fileName, int minDigits) {
    const std::string path = folder + (folder.ends_with('/') ? "" : "/") + fileName;
    Watched* known = watched(folderFd, folder, device, inode);
    if (!known) // not followed: a look at the name, then a listing only when it is taken
        return SichererDateiname(folderFd, path, minDigits).substr(path.size() - fileName.size());
    return known->names.freeName(fileName, minDigits, path);
}

std::string FolderNames::freeNameBeyond(int folderFd, const std::string& folder, const std::string& fileName,
                                        const std::vector<std::string>& taken, int minDigits) {
    NameIndex names = NameIndex::OfFolder(folderFd, folder);
    names.add(fileName);
    for (const std::string& name : taken)
        names.add(name);
    return names.freeName(fileName, minDigits, folder + (folder.ends_with('/') ? "" : "/") + fileName);
}

void FolderNames::takeEvents() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(inotify_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return; // EAGAIN: nothing more has happened
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                for (Watched& w : folders_)
                    w.current = false;
                continue;
            }
            if (event->len > 0 && IsExportInProgress(event->name))
                continue; // our own unfinished export, never a name that counts
            for (Watched& w : folders_) {
                if (w.watch != event->wd)
                    continue;
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    w.names.add(event->name);
                else // a removal may lower a highest number; anything else may have replaced the folder
                    w.current = false;
            }
        }
    }
}

FolderNames::Watched* FolderNames::watched(int folderFd, const std::string& folder, dev_t device,
                                           ino_t inode) {
    if (inotify_.get() < 0)
        return nullptr;
    takeEvents();
    auto it = folders_.begin();
    while (it != folders_.end() && it->folder != folder)
        ++it;
    if (it != folders_.end() && (it->device != device || it->inode != inode || !it->current)) {
        forget(it, true);
        it = folders_.end();
    }
    if (it != folders_.end()) {
        folders_.splice(folders_.begin(), folders_, it);
        return &folders_.front();
    }
    if (!changesAreAllLocal(folderFd))
        return nullptr;
    // Watching before listing: nothing done in between goes unseen. The folder as opened, not
    // whatever its path names by now.
    const std::string opened = "/proc/self/fd/" + std::to_string(folderFd);
    const int watch = inotify_add_watch(inotify_.get(), opened.c_str(), kEvents);
    if (watch < 0)
        return nullptr;
    for (auto other = folders_.begin(); other != folders_.end(); ++other)
        if (other->watch == watch) { // the same folder under another path: the watch passes on
            forget(other, false);
            break;
        }
    try {
        folders_.push_front(
            Watched{folder, device, inode, watch, true, NameIndex::OfFolder(folderFd, folder)});
    } catch (...) {
        inotify_rm_watch(inotify_.get(), watch);
        throw;
    }
    if (folders_.size() > kMostFolders)
        forget(std::prev(folders_.end()), true);
    return &folders_.front();
}

void FolderNames::forget(std::list<Watched>::iterator it, bool removeWatch) {
    if (removeWatch)
        inotify_rm_watch(inotify_.get(), it->watch);
    folders_.erase(it);
}

} // namespace quillo::filedrop
