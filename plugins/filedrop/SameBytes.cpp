/*
 * Compares two files by content, with the cheap checks first: type and size, then identity, then
 * the bytes in chunks of 64 KiB. readFull evens out short reads, so that chunks from both files
 * cover the same offsets. A file that cannot be opened or read gives false, which therefore does
 * not prove a difference.
 */
#include "SameBytes.h"

#include "Fd.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace quillo::filedrop {
namespace {

// Up to size bytes, fewer only at the end of the file; -1 on a read error.
ssize_t readFull(int fd, char* into, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

} // namespace

bool SameBytes(const std::string& path, const std::string& source) {
    // O_NONBLOCK keeps a FIFO at path from stalling the open before its type is checked.
    Fd a(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    Fd b(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sa {
    }, sb{};
    if (a.get() < 0 || b.get() < 0 || ::fstat(a.get(), &sa) != 0 || ::fstat(b.get(), &sb) != 0 ||
        !S_ISREG(sa.st_mode) || sa.st_size != sb.st_size)
        return false;
    // Two hard links to one inode need no reading.
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    constexpr size_t kChunk = 1 << 16;
    std::vector<char> x(kChunk), y(kChunk);
    for (;;) {
        const ssize_t n = readFull(a.get(), x.data(), kChunk);
        const ssize_t m = readFull(b.get(), y.data(), kChunk);
        // A read error must be caught before n becomes the unsigned length for memcmp.
        if (n < 0 || n != m || std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) != 0)
            return false;
        if (n == 0)
            return true;
    }
}

} // namespace quillo::filedrop
