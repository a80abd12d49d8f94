#include "ExclusiveCopy.h"

#include "FiledropError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillo::filedrop {
namespace {

constexpr size_t kChunkBytes = size_t{1} << 20;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now, so that a failing close (late write-back errors) is seen.
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// The error a failed step leaves in errno, with what was being done.
struct CopyFailure {
    std::string step;
    int err;
};

[[noreturn]] void fail(const std::string& step) {
    throw CopyFailure{step, errno};
}

// The kernel copies without the bytes passing through user space; false when it cannot
// for this pair of files, in which case the caller goes on from the current offsets.
bool copyInKernel(int in, int out) {
    for (;;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, kChunkBytes, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF)
            return false;
        fail("Schreiben");
    }
}

void copyThroughBuffer(int in, int out) {
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0)
            return;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("Lesen");
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                fail("Schreiben");
            done += put;
        }
    }
}

void copyBytes(const std::string& source, const std::string& destination) {
    // Non-blocking, so that a FIFO in the store cannot stall the scanner before the type check.
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0)
        fail("Öffnen der Quelle");
    struct stat st {};
    if (::fstat(in.get(), &st) != 0)
        fail("Öffnen der Quelle");
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        fail("Öffnen der Quelle (keine gewöhnliche Datei)");
    }
    Fd out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (out.get() < 0)
        fail("Anlegen des Ziels");
    try {
        if (!copyInKernel(in.get(), out.get()))
            copyThroughBuffer(in.get(), out.get());
        // A source cut short while being read must not pass for a whole copy.
        struct stat written {};
        if (::fstat(out.get(), &written) != 0)
            fail("Schreiben");
        if (written.st_size != st.st_size) {
            errno = EIO;
            fail("Schreiben: " + std::to_string(written.st_size) + " von " + std::to_string(st.st_size) +
                 " Bytes");
        }
        if (out.close() != 0)
            fail("Schließen des Ziels");
    } catch (const CopyFailure&) {
        // Only the file created above goes; whatever stood at the name before was never touched.
        ::unlink(destination.c_str());
        throw;
    }
}

} // namespace

void CopyToNewFile(const std::string& source, const std::string& destination) {
    try {
        copyBytes(source, destination);
    } catch (const CopyFailure& f) {
        throw FiledropError(FiledropError::numberForErrno(f.err),
                            "Fehler beim Kopieren von " + source + " nach " + destination + " (" + f.step +
                                "): " + std::strerror(f.err),
                            f.err);
    }
}

} // namespace quillo::filedrop
