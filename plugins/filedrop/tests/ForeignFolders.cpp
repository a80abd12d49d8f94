#include "ForeignFolders.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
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

bool portTaken(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool taken = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return taken;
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
          "rclone mount --config /dev/null --vfs-cache-mode writes --cache-dir " + d +
              "/cloud-cache --daemon " + d + "/cloud-source " + d + "/cloud");
    mountSambaShare();
}

ForeignFolders::~ForeignFolders() {
    for (const std::filesystem::path& point : mountPoints_)
        run("fusermount -u " + point.string() + " || umount -l " + point.string());
    if (!sambaPidFile_.empty())
        run("test -s " + sambaPidFile_ + " && kill $(cat " + sambaPidFile_ + ")");
}

bool ForeignFolders::run(const std::string& command) const {
    return std::system(("(" + command + ") >>" + dir_.path().string() + "/mounts.log 2>&1").c_str()) == 0;
}

std::filesystem::path ForeignFolders::mount(const std::string& kind, const std::string& tool,
                                            const std::string& prepare, const std::string& mountCommand) {
    const std::filesystem::path point = dir_.path() / kind;
    std::filesystem::create_directory(point);
    if (!have(tool) || !run(prepare) || !run(mountCommand)) {
        missing_ += (missing_.empty() ? "" : "; ") + kind + ": " + tool + " missing or failed to mount";
        return {};
    }
    // A daemonised mount may need a moment before it answers.
    for (int i = 0; i < 50 && !isFuseMount(point); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mountPoints_.push_back(point);
    if (!isFuseMount(point)) {
        missing_ += (missing_.empty() ? "" : "; ") + kind + ": not mounted in time";
        return {};
    }
    if (kind != "smb") {
        std::filesystem::create_directory(point / "target");
        mounted_.push_back({kind, point / "target"});
    }
    return point;
}

void ForeignFolders::mountSambaShare() {
    const std::string d = (dir_.path() / "samba").string();
    if (!have("smbd") || !have("smbpasswd")) {
        missing_ += (missing_.empty() ? "" : "; ") + std::string("smb: samba is not installed");
        return;
    }
    if (portTaken(445)) {
        missing_ += (missing_.empty() ? "" : "; ") + std::string("smb: port 445 of 127.0.0.1 is taken");
        return;
    }
    for (const char* sub : {"share", "private", "state", "cache", "lock", "pid", "home/.smb"})
        std::filesystem::create_directories(d + "/" + sub);
    WriteFile(d + "/smb.conf", "[global]\n"
                               "interfaces = 127.0.0.1\nbind interfaces only = yes\nsmb ports = 445\n"
                               "disable netbios = yes\nserver role = standalone server\n"
                               "passdb backend = tdbsam\nmap to guest = never\nload printers = no\n"
                               "printing = bsd\nprintcap name = /dev/null\ndisable spoolss = yes\n"
                               "private dir = " +
                                   d + "/private\nstate directory = " + d +
                                   "/state\n"
                                   "cache directory = " +
                                   d + "/cache\nlock directory = " + d +
                                   "/lock\n"
                                   "pid directory = " +
                                   d + "/pid\nncalrpc dir = " + d +
                                   "/lock/ncalrpc\n"
                                   "log file = " +
                                   d +
                                   "/log.smbd\n"
                                   "[export]\npath = " +
                                   d + "/share\nread only = no\ncase sensitive = no\n");
    const std::string password = "Test-" + std::to_string(getpid()) + "-" + std::to_string(time(nullptr));
    sambaPidFile_ = d + "/pid/smbd.pid";
    if (!run("smbd -s " + d + "/smb.conf -D -l " + d) ||
        !run("printf '%s\\n%s\\n' '" + password + "' '" + password + "' | smbpasswd -c " + d +
             "/smb.conf -s -a root")) {
        missing_ += (missing_.empty() ? "" : "; ") + std::string("smb: the Samba server did not start");
        return;
    }
    for (int i = 0; i < 50 && !portTaken(445); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // smbnetfs keeps the password in its own file, which it reads only when no one else may.
    WriteFile(d + "/home/.smb/smb.conf", "[global]\nclient min protocol = SMB2\n");
    WriteFile(d + "/home/.smb/smbnetfs.conf",
              "auth \"root\" \"" + password + "\"\nsmb_query_browsers \"false\"\nuse_libsecret \"false\"\n");
    std::filesystem::permissions(d + "/home/.smb/smbnetfs.conf",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::filesystem::path point =
        mount("smb", "smbnetfs", "true", "HOME=" + d + "/home smbnetfs " + (dir_.path() / "smb").string());
    if (point.empty())
        return;
    const std::filesystem::path target = point / "127.0.0.1" / "export" / "target";
    std::error_code error;
    std::filesystem::create_directory(target, error);
    if (error) {
        missing_ += (missing_.empty() ? "" : "; ") + std::string("smb: the share cannot be written: ") +
                    error.message();
        return;
    }
    mounted_.push_back({"smb", target, false});
}

} // namespace quillo::filedrop::testing
