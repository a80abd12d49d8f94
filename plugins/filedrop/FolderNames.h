#pragma once

#include "Fd.h"
#include "NameIndex.h"

#include <cstddef>
#include <list>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillo::filedrop {

// The numbered-name rule over target folders, without listing a folder for every attachment: a
// folder's names are listed once and then followed through inotify, so that every name is the one
// a fresh listing would give, also when another program adds or removes files in between. A
// removal, a lost event, a replaced folder or a folder on a file system whose changes may come
// from elsewhere (a network share) means a fresh listing.
class FolderNames {
public:
    FolderNames();
    FolderNames(const FolderNames&) = delete;
    FolderNames& operator=(const FolderNames&) = delete;

    // The free name for fileName in the open folder folderFd (named folder, with this device and
    // inode), as SichererDateiname gives it. Throws FiledropError.
    std::string freeName(int folderFd, const std::string& folder, dev_t device, ino_t inode,
                         const std::string& fileName, int minDigits);
    // The same from a fresh listing, where the file system said that `taken` (names this one
    // offered) are taken although no entry of the listing has them: a folder that ignores case.
    static std::string freeNameBeyond(int folderFd, const std::string& folder, const std::string& fileName,
                                      const std::vector<std::string>& taken, int minDigits);

private:
    struct Watched {
        std::string folder;
        dev_t device;
        ino_t inode;
        int watch;
        bool current;
        NameIndex names;
    };

    void takeEvents();
    Watched* watched(int folderFd, const std::string& folder, dev_t device, ino_t inode);
    void forget(std::list<Watched>::iterator it, bool removeWatch);

    Fd inotify_;
    std::list<Watched> folders_; // most recently used first
};

} // namespace quillo::filedrop
