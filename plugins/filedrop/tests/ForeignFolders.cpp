/*
 * Mounts one kind of file system through FUSE in a temp folder and offers a writable folder on it.
 * The constructor picks the steps by kind, and all kinds end in mount(), which prepares, mounts
 * and waits until the mount point really is a FUSE file system. Problems are not thrown but kept
 * as text: lacks() fills notInstalled_ and fail() fills failure_, so a caller checks both before
 * it uses target(). The destructor undoes what mounted_, loopDevice_ and sambaPidFile_ say was
 * started, so each is set as early as there may be something to undo.
 */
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

// Each entry needs a branch in the constructor, or it ends in fail(). The names also become test
// names, for which gtest takes only letters, digits and underscores.
const std::vector<std::string> kForeignKinds = {"exfat", "ntfs", "cloud", "smb"};

namespace {

constexpr unsigned long kFuseMagic = 0x65735546;

// The mount point exists as a plain folder before the mount, so its existence proves nothing; the
// file system type does.
bool isFuseMount(const std::filesystem::path& path) {
    struct statfs fs {};
    return statfs(path.c_str(), &fs) == 0 && static_cast<unsigned long>(fs.f_type) == kFuseMagic;
}

// Taken means that something accepts a connection on the loopback address; any error counts as
// free.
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

// The sbin folders are added because mount and format tools often live there, outside an ordinary
// user's PATH. The change holds for this one command only.
bool have(const std::string& tool) {
    return std::system(("PATH=$PATH:/sbin:/usr/sbin command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Daemonised mounts and servers return before they answer; this waits up to ten seconds.
template <typename Ready> bool waitFor(Ready ready) {
    // 100 rounds with a pause of 100 ms give the ten seconds, plus the time ready() itself takes.
    // The call after the loop covers the last pause.
    for (int i = 0; i < 100; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

} // namespace

ForeignFolder::ForeignFolder(const std::string& kind) : kind_(kind), point_(dir_.path() / kind) {
    if (geteuid() != 0 || access("/dev/fuse", R_OK | W_OK) != 0) {
        notInstalled_ = "FUSE mounts need root and /dev/fuse";
        return;
    }
    std::filesystem::create_directory(point_);
    const std::string d = dir_.path().string();
    if (kind == "exfat") {
        mountExfat();
    } else if (kind == "ntfs") {
        // -F lets mkntfs format a plain file instead of a block device, and windows_names makes
        // ntfs-3g refuse names that Windows does not allow.
        if (!lacks({"ntfs-3g", "mkntfs"}))
            mount("truncate -s 32M " + d + "/ntfs.img && mkntfs -F -q -f " + d + "/ntfs.img",
                  "ntfs-3g -o windows_names " + d + "/ntfs.img " + point_.string());
    } else if (kind == "cloud") {
        // The empty configuration keeps the user's own rclone settings out, and --daemon returns
        // to the shell while the mount lives on.
        if (!lacks({"rclone"}))
            mount("mkdir -p " + d + "/cloud-source",
                  "rclone mount --config /dev/null --vfs-cache-mode writes --cache-dir " + d +
                      "/cloud-cache --daemon " + d + "/cloud-source " + point_.string());
    } else if (kind == "smb") {
        mountSambaShare();
    } else {
        fail("no such kind of file system");
    }
    // mounted_ alone is not enough: it is also true when the mount command succeeded but the mount
    // never appeared.
    if (mounted_ && failure_.empty()) {
        // The Samba share sets its own target, as it lies deeper below the mount point.
        if (target_.empty())
            target_ = point_ / "target";
        // A share answers its port before it lets the user in.
        std::error_code error;
        // Trying again does no harm, since a folder that already exists is no error here. `error`
        // keeps the result of the last try.
        waitFor([&] {
            std::filesystem::create_directory(target_, error);
            return !error;
        });
        if (error)
            fail("the mounted folder cannot be written: " + error.message());
    }
}

ForeignFolder::~ForeignFolder() {
    // The order matters: the mount goes before the loop device or server it stands on, and all of
    // it before dir_ is destroyed after this body. umount -l detaches even a mount that is still
    // busy.
    if (mounted_)
        run("fusermount -u " + point_.string() + " || umount -l " + point_.string());
    if (!loopDevice_.empty())
        run("losetup -d " + loopDevice_);
    if (!sambaPidFile_.empty()) {
        // The path is set before the server starts, so the file may be absent or empty; test -s
        // then skips the kill.
        run("test -s " + sambaPidFile_ + " && kill $(cat " + sambaPidFile_ + ")");
        waitFor([] { return !portTaken(445); }); // the next share starts on the same port
    }
}

bool ForeignFolder::run(const std::string& command) const {
    // The parentheses make the redirection cover the whole command, so in "a && b" the output of
    // both parts reaches the log.
    return std::system(("(" + command + ") >>" + dir_.path().string() + "/mounts.log 2>&1").c_str()) == 0;
}

bool ForeignFolder::lacks(const std::vector<std::string>& tools) {
    // The loop does not stop at the first gap, so the reason lists every tool to install, as in
    // "ntfs-3g is not installed, mkntfs is not installed".
    for (const std::string& tool : tools) {
        if (!have(tool)) {
            notInstalled_ += (notInstalled_.empty() ? "" : ", ") + tool + " is not installed";
        }
    }
    return !notInstalled_.empty();
}

void ForeignFolder::fail(const std::string& what) {
    // The log is copied into the text now, because it lies in the temp folder and goes with it. A
    // later failure replaces an earlier one.
    failure_ = kind_ + ": " + what + "\n--- the tools said:\n" + ReadFile(dir_ / "mounts.log");
}

bool ForeignFolder::mount(const std::string& prepare, const std::string& mountCommand) {
    if (!run(prepare)) {
        fail("preparing the file system failed: " + prepare);
        return false;
    }
    if (!run(mountCommand)) {
        fail("the mount command failed: " + mountCommand);
        return false;
    }
    // Set before the wait, so that the destructor also unmounts a mount that comes up too late.
    mounted_ = true;
    if (!waitFor([&] { return isFuseMount(point_); })) {
        fail("not mounted ten seconds after " + mountCommand);
        return false;
    }
    return true;
}

void ForeignFolder::mountExfat() {
    if (lacks({"mount.exfat-fuse", "mkfs.exfat", "losetup"}))
        return;
    const std::string image = dir_ / "exfat.img";
    const std::string device = dir_ / "loop-device";
    // losetup prints the device it picked. Its own redirection sends that line to a file instead
    // of the log, where it could not be told from other output.
    if (!run("truncate -s 64M " + image + " && losetup --find --show " + image + " >" + device)) {
        fail("no loop device for " + image);
        return;
    }
    // Kept before the formatting, so the device is released even if that fails.
    loopDevice_ = ReadFile(device);
    // Cuts the line end, so "/dev/loop0\n" becomes "/dev/loop0". Without any other character, npos
    // + 1 wraps to 0 and the whole string is erased.
    loopDevice_.erase(loopDevice_.find_last_not_of('\n') + 1);
    mount("PATH=$PATH:/usr/sbin mkfs.exfat " + loopDevice_,
          "PATH=$PATH:/sbin mount.exfat-fuse " + loopDevice_ + " " + point_.string());
}

void ForeignFolder::mountSambaShare() {
    if (lacks({"smbd", "smbpasswd", "smbnetfs"}))
        return;
    // Checked before the start, because a foreign server on this port would satisfy the wait below
    // and the test would talk to the wrong one.
    if (portTaken(445)) {
        fail("port 445 of 127.0.0.1 is taken, and smbnetfs reaches no other");
        return;
    }
    const std::string d = dir_ / "samba";
    for (const char* sub : {"share", "private", "state", "cache", "lock", "pid", "home/.smb"})
        std::filesystem::create_directories(d + "/" + sub);
    // Every folder the server writes to is placed under the temp folder, which keeps it apart from
    // a Samba installed on the machine.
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
    // Only letters, digits and hyphens occur, so the password fits unescaped into the shell's
    // single quotes and the double quotes of smbnetfs.conf.
    const std::string password = "Test-" + std::to_string(getpid()) + "-" + std::to_string(time(nullptr));
    // Set before the server starts, so the destructor can stop it whichever later step fails.
    sambaPidFile_ = d + "/pid/smbd.pid";
    // The user first, so that the server never answers a login it does not know yet.
    if (!run("printf '%s\\n%s\\n' '" + password + "' '" + password + "' | smbpasswd -c " + d +
             "/smb.conf -s -a root") ||
        !run("smbd -s " + d + "/smb.conf -D -l " + d)) {
        fail("the Samba server did not start");
        return;
    }
    if (!waitFor([] { return portTaken(445); })) {
        fail("the Samba server does not answer on port 445");
        return;
    }
    // smbnetfs keeps the password in its own file, which it reads only when no one else may.
    WriteFile(d + "/home/.smb/smb.conf", "[global]\nclient min protocol = SMB2\n");
    WriteFile(d + "/home/.smb/smbnetfs.conf",
              "auth \"root\" \"" + password + "\"\nsmb_query_browsers \"false\"\nuse_libsecret \"false\"\n");
    std::filesystem::permissions(d + "/home/.smb/smbnetfs.conf",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Nothing needs preparing, so "true" fills that step. HOME points smbnetfs at the .smb folder
    // written above instead of the user's own.
    if (!mount("true", "HOME=" + d + "/home smbnetfs " + point_.string()))
        return;
    // smbnetfs shows servers as folders and their shares below them: "export" is the section in
    // smb.conf, and "target" is created by the constructor once the login works.
    target_ = point_ / "127.0.0.1" / "export" / "target";
}

} // namespace quillo::filedrop::testing
