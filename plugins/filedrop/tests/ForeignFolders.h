#pragma once

#include "TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillo::filedrop::testing {

// A folder on a file system people export to, mounted through FUSE.
struct ForeignFolder {
    std::string kind;
    std::filesystem::path path;
    bool keepsQuestionMarks = true; // smbnetfs cuts a name at "?", a fault of that client
};

// Mounts, in a temp folder, what this machine offers: a FAT image through fusefat, an NTFS image
// through ntfs-3g with Windows name rules, and an rclone mount of a local folder (as cloud drives
// are mounted), and a share of a private Samba server on 127.0.0.1 through smbnetfs (which reaches
// only port 445, so that port must be free). Unmounts and stops them all at the end. Needs root and
// /dev/fuse; what is missing is named in missing().
class ForeignFolders {
public:
    ForeignFolders();
    ForeignFolders(const ForeignFolders&) = delete;
    ForeignFolders& operator=(const ForeignFolders&) = delete;
    ~ForeignFolders();

    const std::vector<ForeignFolder>& folders() const { return mounted_; }
    const std::string& missing() const { return missing_; }

private:
    // Runs a shell command, its output into the fixture's log; true on exit status 0.
    bool run(const std::string& command) const;
    // Mounts and returns the mount point, or an empty path after noting what was missing.
    std::filesystem::path mount(const std::string& kind, const std::string& tool, const std::string& prepare,
                                const std::string& mountCommand);
    void mountSambaShare();

    TempDir dir_;
    std::vector<std::filesystem::path> mountPoints_;
    std::vector<ForeignFolder> mounted_;
    std::string missing_;
    std::string sambaPidFile_;
};

} // namespace quillo::filedrop::testing
