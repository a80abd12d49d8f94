#pragma once

#include "TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quillo::filedrop::testing {

// The file systems people export to, each mounted through FUSE: exFAT (as USB sticks and SD
// cards come) on a loop device through exfat-fuse, an NTFS image through ntfs-3g with Windows name
// rules, an rclone mount of a local folder (as cloud drives are mounted), and a share of a
// private Samba server on 127.0.0.1 through smbnetfs (which reaches only port 445).
extern const std::vector<std::string> kForeignKinds;

// One of them, mounted in a temp folder for the fixture's life and unmounted (its loop device,
// its server stopped) at the end. A machine without root, /dev/fuse or the kind's tools has the
// reason in notInstalled(); where they are there but the mount did not come up, failure() says
// why, with the tools' output.
class ForeignFolder {
public:
    explicit ForeignFolder(const std::string& kind);
    ForeignFolder(const ForeignFolder&) = delete;
    ForeignFolder& operator=(const ForeignFolder&) = delete;
    ~ForeignFolder();

    const std::string& notInstalled() const { return notInstalled_; }
    const std::string& failure() const { return failure_; }
    // A folder to export into on the mounted file system.
    const std::filesystem::path& target() const { return target_; }
    bool keepsQuestionMarks() const { return kind_ != "smb"; } // smbnetfs cuts a name at "?"

private:
    // Runs a shell command, its output into the fixture's log; true on exit status 0.
    bool run(const std::string& command) const;
    bool lacks(const std::vector<std::string>& tools);
    void fail(const std::string& what);
    // Prepares, mounts and waits until the mount answers; false after noting the failure.
    bool mount(const std::string& prepare, const std::string& mountCommand);
    void mountExfat();
    void mountSambaShare();

    std::string kind_;
    TempDir dir_;
    std::filesystem::path point_;
    std::filesystem::path target_;
    bool mounted_ = false;
    std::string loopDevice_;
    std::string sambaPidFile_;
    std::string notInstalled_;
    std::string failure_;
};

} // namespace quillo::filedrop::testing
