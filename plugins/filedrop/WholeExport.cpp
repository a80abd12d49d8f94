#include "WholeExport.h"

#include "Fd.h"
#include "FiledropError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace quillo::filedrop {
namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;
constexpr std::string_view kTemporaryPrefix = ".quillo-export-";

// The error a failed step leaves in errno, with what was being done.
struct ExportFailure {
    std::string step;
    int err;
};

[[noreturn]] void fail(const std::string& step, int err = errno) {
    throw ExportFailure{step, err};
}

mode_t processUmask() {
    static const mode_t mask = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("Umask:"))
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        const mode_t old = ::umask(022); // without /proc: read it by setting it back at once
        ::umask(old);
        return old;
    }();
    return mask;
}

std::string procPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A new file in the folder would get the folder's group (set-group-id) or its default ACL; a
// second name of the source would not, so then the bytes are copied.
bool newFilesGetNothingFromTheFolder(const std::string& folder, const struct stat& dir,
                                     const struct stat& source) {
    if ((dir.st_mode & S_ISGID) && dir.st_gid != source.st_gid)
        return false;
    const ssize_t acl = ::getxattr(folder.c_str(), "system.posix_acl_default", nullptr, 0);
    return acl < 0 && (errno == ENODATA || errno == ENOTSUP);
}

bool mayShareTheFile(const std::string& folder, int dirFd, const struct stat& source) {
    struct stat dir {};
    if (::fstat(dirFd, &dir) != 0)
        return false;
    return dir.st_dev == source.st_dev && source.st_uid == ::geteuid() && source.st_nlink == 1 &&
           (source.st_mode & 07777) == (0666 & ~processUmask()) &&
           newFilesGetNothingFromTheFolder(folder, dir, source);
}

// The name of the open file `fd` given in the folder; false where the file system links no
// files across (the caller copies then), a failure for a taken name.
bool linkOpenFile(int fd, int dirFd, const std::string& name) {
    if (::linkat(AT_FDCWD, procPath(fd).c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == ENOENT && ::linkat(fd, "", dirFd, name.c_str(), AT_EMPTY_PATH) == 0)
        return true; // no /proc: allowed to privileged processes
    if (errno == EEXIST)
        fail("Anlegen des Ziels");
    return false;
}

std::string temporaryName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
    return std::string(kTemporaryPrefix) + text;
}

// Where the file system has no unnamed files, -1 and the caller uses a hidden name.
int openUnnamed(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        fail("Anlegen des Ziels");
    return fd;
}

// A file being written in the folder, unnamed or under a hidden temporary name until publish().
class PendingFile {
public:
    explicit PendingFile(int dirFd) : dirFd_(dirFd), fd_(openUnnamed(dirFd)) {
        if (fd_.get() >= 0)
            return;
        temporary_ = temporaryName();
        fd_.reset(
            ::openat(dirFd, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd_.get() < 0) {
            temporary_.clear();
            fail("Anlegen des Ziels");
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!temporary_.empty())
            ::unlinkat(dirFd_, temporary_.c_str(), 0);
    }
    int get() const { return fd_.get(); }

    // Gives the whole file its final name, exclusively.
    void publish(const std::string& name) {
        if (temporary_.empty()) {
            if (!linkOpenFile(fd_.get(), dirFd_, name))
                fail("Anlegen des Ziels");
            if (fd_.close() != 0) {
                const int err = errno;
                ::unlinkat(dirFd_, name.c_str(), 0);
                fail("Schließen des Ziels", err);
            }
            return;
        }
        if (fd_.close() != 0)
            fail("Schließen des Ziels");
        if (::renameat2(dirFd_, temporary_.c_str(), dirFd_, name.c_str(), RENAME_NOREPLACE) == 0) {
            temporary_.clear();
            return;
        }
        // Without RENAME_NOREPLACE: link refuses a taken name just the same; the destructor
        // removes the temporary name.
        if ((errno != EINVAL && errno != ENOSYS) ||
            ::linkat(dirFd_, temporary_.c_str(), dirFd_, name.c_str(), 0) != 0)
            fail("Anlegen des Ziels");
    }

private:
    int dirFd_;
    Fd fd_;
    std::string temporary_;
};

void exportWhole(const std::string& source, const std::string& destination, const CopyBytes& copyBytes) {
    // Non-blocking, so that a FIFO in the store cannot stall the scanner before the type check.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0)
        fail("Öffnen der Quelle");
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        fail("Öffnen der Quelle");
    if (!S_ISREG(st.st_mode))
        fail("Öffnen der Quelle (keine gewöhnliche Datei)", EINVAL);

    const size_t slash = destination.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : destination.substr(0, slash + 1);
    const std::string name = destination.substr(slash == std::string::npos ? 0 : slash + 1);
    Fd dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        fail("Öffnen des Zielverzeichnisses");
    if (mayShareTheFile(folder, dir.get(), st) && linkOpenFile(in.get(), dir.get(), name))
        return;

    PendingFile out(dir.get());
    if (!copyBytes(in.get(), out.get()))
        fail("Schreiben");
    // A source cut short while being read must not pass for a whole copy.
    struct stat written {};
    if (::fstat(out.get(), &written) != 0)
        fail("Schreiben");
    if (written.st_size != st.st_size)
        fail("Schreiben: " + std::to_string(written.st_size) + " von " + std::to_string(st.st_size) +
                 " Bytes",
             EIO);
    out.publish(name);
}

bool copyThroughBuffer(int in, int out) {
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

} // namespace

bool CopyAllBytes(int in, int out) {
    for (;;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, kChunkBytes, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        // The kernel cannot copy between these two files: go on from the current offsets.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
            return copyThroughBuffer(in, out);
        return false;
    }
}

void ExportFile(const std::string& source, const std::string& destination) {
    ExportFile(source, destination, CopyAllBytes);
}

void ExportFile(const std::string& source, const std::string& destination, const CopyBytes& copyBytes) {
    try {
        exportWhole(source, destination, copyBytes);
    } catch (const ExportFailure& f) {
        throw FiledropError::fromErrno(f.err, "Fehler beim Kopieren von " + source + " nach " + destination +
                                                  " (" + f.step + ")");
    }
}

bool IsExportInProgress(std::string_view fileName) {
    return fileName.starts_with(kTemporaryPrefix);
}

} // namespace quillo::filedrop
