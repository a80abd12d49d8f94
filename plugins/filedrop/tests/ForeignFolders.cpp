#include "ForeignFolders.h"

#include <chrono>
#include <cstdlib>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

namespace quillo::filedrop::testing {
namespace {

constexpr unsigned long kFuseMagic = 0x65735546;

bool isFuseMount(const std::filesystem::path& path) {
    struct statfs fs {};
    return statfs(path.c_str(), &fs) == 0 && static_cast<unsigned long>(fs.f_type) == kFuseMagic;
}

bool have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

ForeignFolders::ForeignFolders() {
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
        missing_ = "FUSE mounts need root and /dev/fuse";
        return;
    }
    const std::string d = dir_.path().string();
    mount("fat", "fusefat", "truncate -s 32M " + d + "/fat.img && mkfs.vfat " + d + "/fat.img",
          "fusefat -o rw+ " + d + "/fat.img " + d + "/fat");
    mount("ntfs", "ntfs-3g", "truncate -s 32M " + d + "/ntfs.img && mkntfs -F -q -f " + d + "/ntfs.img",
          "ntfs-3g -o windows_names " + d + "/ntfs.img " + d + "/ntfs");
    mount("cloud", "rclone", "mkdir -p " + d + "/cloud-source",
          "rclone mount --config /dev/null --vfs-cache-mode writes --cache-dir " + d + "/cloud-cache --daemon " +
              d + "/cloud-source " + d + "/cloud");
}

ForeignFolders::~ForeignFolders() {
    for (const std::filesystem::path& point : mountPoints_)
        run("fusermount -u " + point.string() + " || umount -l " + point.string());
}

bool ForeignFolders::run(const std::string& command) const {
    return std::system(("(" + command + ") >>" + dir_.path().string() + "/mounts.log 2>&1").c_str()) == 0;
}

void ForeignFolders::mount(const std::string& kind, const std::string& tool, const std::string& prepare,
                           const std::string& mountCommand) {
    const std::filesystem::path point = dir_.path() / kind;
    std::filesystem::create_directory(point);
    if (!have(tool) || !run(prepare) || !run(mountCommand)) {
        missing_ += (missing_.empty() ? "" : "; ") + kind + ": " + tool + " missing or failed to mount";
        return;
    }
    // A daemonised mount may need a moment before it answers.
    for (int i = 0; i < 50 && !isFuseMount(point); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mountPoints_.push_back(point);
    if (!isFuseMount(point)) {
        missing_ += (missing_.empty() ? "" : "; ") + kind + ": not mounted in time";
        return;
    }
    std::filesystem::create_directory(point / "target");
    mounted_.push_back({kind, point / "target"});
}

} // namespace quillo::filedrop::testing
