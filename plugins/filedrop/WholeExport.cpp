#include "WholeExport.h"

#include "Durability.h"
#include "Fd.h"
#include "FiledropError.h"
#include "RefusedNames.h"
#include "TemporaryName.h"

#include <quillo/CodeFolderReach.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillo::filedrop {
namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;

// The error a failed step leaves in errno, with what was being done.
struct ExportFailure {
    std::string step;
    int err;
};

[[noreturn]] void fail(const std::string& step, int err = errno) {
    throw ExportFailure{step, err};
}

const std::string kCreating = "Anlegen des Ziels";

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

// A FUSE file system hears of a close only after close() has returned, and a network share refuses
// to remove a file it still holds open: such a removal is tried again for a moment.
void removeOurFile(int dirFd, const std::string& name) {
    for (int waitMs = 5; ::unlinkat(dirFd, name.c_str(), 0) != 0 && errno == EBUSY && waitMs <= 640;
         waitMs *= 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
}

std::string procPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A new file in the folder would get the folder's group (set-group-id) or its default ACL; a
// second name of the source would not, so then the bytes are copied.
bool newFilesGetNothingFromTheFolder(int dirFd, const struct stat& dir, const struct stat& source) {
    if ((dir.st_mode & S_ISGID) && dir.st_gid != source.st_gid)
        return false;
    const ssize_t acl = ::getxattr(procPath(dirFd).c_str(), "system.posix_acl_default", nullptr, 0);
    return acl < 0 && (errno == ENODATA || errno == ENOTSUP);
}

bool mayShareTheFile(int dirFd, const struct stat& dir, const struct stat& source) {
    return dir.st_dev == source.st_dev && source.st_uid == ::geteuid() && source.st_nlink == 1 &&
           (source.st_mode & 07777) == (0666 & ~processUmask()) &&
           newFilesGetNothingFromTheFolder(dirFd, dir, source);
}

// How a file system says it lacks a way (FUSE, NFS, FAT, cloud mounts), not that this export failed.
bool lacksTheWay(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EINVAL || err == EXDEV ||
           err == EIO || err == EMLINK;
}

// Syncing where the file system has no such call is nothing to wait for, not a failure.
bool syncUnsupported(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

enum class Outcome { Published, Unsupported };

// Giving the final name failed: a taken or refused name ends the export, a missing ability moves
// on to the next way.
Outcome whenNamingFailed(int err, const std::string& name) {
    if (err == EEXIST || HoldsRefusedForm(name) || !lacksTheWay(err))
        fail(kCreating, err);
    return Outcome::Unsupported;
}

// The export under way: the source, the folder and what the folder's file system needs.
class Export {
public:
    Export(int in, const struct stat& source, int dirFd, std::string name, bool syncNeeded,
           const CopyBytes& copyBytes)
        : in_(in), source_(source), dirFd_(dirFd), name_(std::move(name)), syncNeeded_(syncNeeded),
          copyBytes_(copyBytes) {}

    Outcome attempt(Way way) {
        switch (way) {
        case Way::UnnamedFile:
            return unnamedFile();
        case Way::HiddenRename:
            return hiddenThen([this](const std::string& hidden) {
                return ::renameat2(dirFd_, hidden.c_str(), dirFd_, name_.c_str(), RENAME_NOREPLACE) == 0;
            });
        case Way::HiddenLink:
            return hiddenThen([this](const std::string& hidden) {
                return ::linkat(dirFd_, hidden.c_str(), dirFd_, name_.c_str(), 0) == 0;
            });
        case Way::ReserveThenRename:
            return reserveThenRename();
        case Way::ReserveAndWriteIn:
            return reserveAndWriteIn();
        }
        return Outcome::Unsupported;
    }

    // The new folder entry on the disk, where the store's own sync does not reach it.
    void syncFolder() {
        if (!syncNeeded_)
            return;
        Fd dir(::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0 && ::fsync(dir.get()) == 0)
            return;
        const int err = errno;
        if (dir.get() >= 0 && syncUnsupported(err))
            return;
        removeOurFile(dirFd_, name_);
        fail("Sichern des Zielverzeichnisses", err);
    }

private:
    // The whole source into out, on the disk where needed.
    void fill(int out) {
        if (::lseek(in_, 0, SEEK_SET) != 0 || !copyBytes_(in_, out))
            fail("Schreiben");
        // A source cut short while being read must not pass for a whole copy.
        struct stat written {};
        if (::fstat(out, &written) != 0)
            fail("Schreiben");
        if (written.st_size != source_.st_size)
            fail("Schreiben: " + std::to_string(written.st_size) + " von " + std::to_string(source_.st_size) +
                     " Bytes",
                 EIO);
        if (syncNeeded_ && ::fdatasync(out) != 0 && !syncUnsupported(errno))
            fail("Sichern auf den Datenträger");
    }

    Outcome unnamedFile() {
        Fd out(::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        if (out.get() < 0) {
            if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT)
                return Outcome::Unsupported;
            fail(kCreating);
        }
        fill(out.get());
        if (::linkat(AT_FDCWD, procPath(out.get()).c_str(), dirFd_, name_.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
            (errno != ENOENT || ::linkat(out.get(), "", dirFd_, name_.c_str(), AT_EMPTY_PATH) != 0))
            return whenNamingFailed(errno, name_); // without /proc: allowed to privileged processes
        if (out.close() != 0) {
            const int err = errno;
            removeOurFile(dirFd_, name_);
            fail("Schließen des Ziels", err);
        }
        return Outcome::Published;
    }

    // The whole file under a hidden name, written once for every way that starts from one.
    template <class Name> Outcome hiddenThen(Name giveName) {
        if (!hidden_) {
            std::string name = NewTemporaryName();
            Fd out(
                ::openat(dirFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (out.get() < 0 && lacksTheWay(errno))
                return Outcome::Unsupported; // hidden names refused: only the reservation is left
            if (out.get() < 0)
                fail(kCreating);
            hidden_.emplace(dirFd_, std::move(name));
            fill(out.get());
            if (out.close() != 0)
                fail("Schließen des Ziels");
        }
        if (!giveName(hidden_->name))
            return whenNamingFailed(errno, name_);
        hidden_->renamed = ::faccessat(dirFd_, hidden_->name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0;
        return Outcome::Published;
    }

    // The final name, exclusively ours until the bytes are behind it or it is removed again.
    struct Reservation {
        int dirFd;
        const std::string& name;
        Fd fd;
        dev_t device = 0;
        ino_t inode = 0;
        bool kept = false;

        Reservation(int dir, const std::string& n)
            : dirFd(dir), name(n),
              fd(::openat(dir, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666)) {
            struct stat st {};
            if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
                fail(kCreating);
            device = st.st_dev;
            inode = st.st_ino;
        }
        ~Reservation() {
            fd.close();
            if (!kept && stillOurs())
                removeOurFile(dirFd, name);
        }
        bool stillOurs() const {
            struct stat st {};
            return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == device &&
                   st.st_ino == inode;
        }
    };

    Outcome reserveThenRename() {
        if (!hidden_ && hiddenThen([](const std::string&) { return true; }) != Outcome::Published)
            return Outcome::Unsupported;
        Reservation reserved(dirFd_, name_);
        if (reserved.fd.close() != 0)
            fail(kCreating);
        if (!reserved.stillOurs())
            fail(kCreating, EEXIST);
        if (::renameat(dirFd_, hidden_->name.c_str(), dirFd_, name_.c_str()) == 0) {
            hidden_->renamed = true;
            reserved.kept = true;
            return Outcome::Published;
        }
        // Some file systems refuse to rename over any file, our own reservation included.
        if (errno == EEXIST || lacksTheWay(errno))
            return Outcome::Unsupported;
        fail(kCreating);
    }

    Outcome reserveAndWriteIn() {
        Reservation reserved(dirFd_, name_);
        fill(reserved.fd.get());
        if (reserved.fd.close() != 0)
            fail("Schließen des Ziels");
        reserved.kept = true;
        return Outcome::Published;
    }

    // A hidden file of ours, removed unless it became the export.
    struct Hidden {
        int dirFd;
        std::string name;
        bool renamed = false;
        Hidden(int dir, std::string n) : dirFd(dir), name(std::move(n)) {}
        ~Hidden() {
            if (!renamed)
                removeOurFile(dirFd, name);
        }
    };

    int in_;
    const struct stat& source_;
    int dirFd_;
    std::string name_;
    bool syncNeeded_;
    const CopyBytes& copyBytes_;
    std::optional<Hidden> hidden_;
};

void exportWhole(const std::string& source, const Destination& destination, FolderWays& ways,
                 const CopyBytes& copyBytes) {
    // Non-blocking, so that a FIFO in the store cannot stall the scanner before the type check.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0)
        fail("Öffnen der Quelle");
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        fail("Öffnen der Quelle");
    if (!S_ISREG(st.st_mode))
        fail("Öffnen der Quelle (keine gewöhnliche Datei)", EINVAL);

    const int dir = destination.folder;
    const std::string& name = destination.name;
    struct stat dirStat {};
    if (::fstat(dir, &dirStat) != 0)
        fail("Öffnen des Zielverzeichnisses");
    if (ways.firstVisit(dirStat.st_dev, dirStat.st_ino))
        RemoveLeftoverExports(dir);
    if (mayShareTheFile(dir, dirStat, st)) {
        if (::linkat(AT_FDCWD, procPath(in.get()).c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        if (errno == EEXIST)
            fail(kCreating);
    }

    // The store syncs its own file system; any other one that keeps data is this export's to sync.
    const bool syncNeeded = dirStat.st_dev != st.st_dev && !KeepsNothingOnDisk(dir);
    Export work(in.get(), st, dir, name, syncNeeded, copyBytes);
    for (const Way way : kWaysInOrder) {
        if (!ways.mayTry(dirStat.st_dev, dirStat.st_ino, way))
            continue;
        if (work.attempt(way) == Outcome::Published) {
            work.syncFolder();
            return;
        }
        ways.refuse(dirStat.st_dev, dirStat.st_ino, way);
    }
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

void ExportFile(const std::string& source, const Destination& destination, FolderWays& ways,
                const CopyBytes& copyBytes) {
    try {
        exportWhole(source, destination, ways, copyBytes);
    } catch (const ExportFailure& f) {
        throw FiledropError::fromErrno(f.err, "Fehler beim Kopieren von " + source + " nach " +
                                                  destination.path + " (" + f.step + ")");
    }
}

void ExportFile(const std::string& source, const std::string& destination, FolderWays& ways,
                const CopyBytes& copyBytes) {
    const size_t slash = destination.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(".") : destination.substr(0, slash + 1);
    const FolderWithoutLinks opened = OpenFolderWithoutLinks(folder);
    const Fd dir(opened.fd);
    if (dir.get() < 0)
        throw FiledropError::fromErrno(opened.error, "Fehler beim Kopieren von " + source + " nach " +
                                                         destination + " (Öffnen des Zielverzeichnisses " +
                                                         opened.stoppedAt + ")");
    ExportFile(source, Destination{dir.get(), destination.substr(slash + 1), destination}, ways, copyBytes);
}

void ExportFile(const std::string& source, const std::string& destination, const CopyBytes& copyBytes) {
    FolderWays ways;
    ExportFile(source, destination, ways, copyBytes);
}

} // namespace quillo::filedrop
