/*
 * Names the hidden files of running exports and clears away those left behind. NewTemporaryName
 * puts the machine tag, process id and random digits into the name; parse takes them apart again,
 * and RemoveLeftoverExports judges by them and the file's age whether the writer is gone. The name
 * is the only record of its owner, so NewTemporaryName and parse must change together, and files
 * named in an older form would no longer be recognised.
 */
#include "TemporaryName.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

constexpr std::string_view kPrefix = ".quillo-export-";
constexpr size_t kHostDigits = 8;
constexpr size_t kRandomDigits = 16;
constexpr time_t kSurelyAbandonedSeconds = 24 * 60 * 60;

std::string hex(unsigned long long value, size_t digits) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(digits), value);
    return std::string(text).substr(0, digits);
}

// FNV-1a of the machine id (or the host name): stable across boots, differs between machines.
const std::string& hostTag() {
    static const std::string tag = [] {
        std::string id;
        std::ifstream("/etc/machine-id") >> id;
        if (id.empty()) {
            char host[256] = {};
            gethostname(host, sizeof host - 1);
            id = host;
        }
        std::uint32_t hash = 2166136261u;
        for (unsigned char c : id)
            hash = (hash ^ c) * 16777619u;
        return hex(hash, kHostDigits);
    }();
    return tag;
}

bool isHex(std::string_view text, size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

struct Parsed {
    // A view into the parsed name: in RemoveLeftoverExports it points into d_name and holds only
    // until the next readdir.
    std::string_view host;
    pid_t pid = 0;
};

// The parts of a temporary name, or false for any other name.
bool parse(std::string_view name, Parsed& out) {
    if (!name.starts_with(kPrefix))
        return false;
    name.remove_prefix(kPrefix.size());
    if (name.size() < kHostDigits + 1 || name[kHostDigits] != '-' ||
        !isHex(name.substr(0, kHostDigits), kHostDigits))
        return false;
    out.host = name.substr(0, kHostDigits);
    name.remove_prefix(kHostDigits + 1);
    // The first dash ends the process id; a negative number would leave nothing before it and is
    // rejected.
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos || !isHex(name.substr(dash + 1), kRandomDigits))
        return false;
    // The number must reach right up to the dash: "12x" stops at the x and fails.
    const auto [end, ec] = std::from_chars(name.data(), name.data() + dash, out.pid);
    return ec == std::errc() && end == name.data() + dash && out.pid > 0;
}

// Signal 0 only asks whether the process exists. ESRCH alone means it is gone; EPERM means it runs
// under another user, so the file stays.
bool abandoned(const Parsed& parsed, const struct stat& st) {
    // Age is tested first because it is the only evidence for files of another machine, whose
    // process ids mean nothing here.
    if (std::time(nullptr) - st.st_mtime > kSurelyAbandonedSeconds)
        return true;
    if (parsed.host != hostTag())
        return false;
    // Our own pid: the scanner writes one export at a time and none is under way while cleaning.
    return parsed.pid == getpid() || (kill(parsed.pid, 0) != 0 && errno == ESRCH);
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

std::string NewTemporaryName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    return std::string(kPrefix) + hostTag() + "-" + std::to_string(getpid()) + "-" +
           hex(random(), kRandomDigits);
}

bool IsExportInProgress(std::string_view fileName) {
    Parsed parsed;
    return parse(fileName, parsed);
}

void RemoveLeftoverExports(int dirFd) {
    // Opened anew so that closedir closes this descriptor and not the caller's, and the listing
    // position is not shared.
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(listFd));
    if (!dir) {
        // fdopendir takes over the descriptor only when it succeeds.
        close(listFd);
        return;
    }
    while (const dirent* entry = readdir(dir.get())) {
        Parsed parsed;
        struct stat st {};
        if (parse(entry->d_name, parsed) && fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && abandoned(parsed, st))
            unlinkat(dirFd, entry->d_name, 0);
    }
}

} // namespace quillo::filedrop
