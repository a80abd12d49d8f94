/*
 * Wraps the POSIX file calls so that interrupted calls are repeated, partial writes are continued
 * and most failures are thrown with the path in the message. Reading a whole file and both ways of
 * copying share one chunked loop, ReadInChunks, and differ in what they do with each buffer.
 * SyncDirectory ignores failures, and RenameNoReplace returns the error number, so its caller can
 * tell an existing target from other failures.
 */
#include "FileIo.h"

#include "LineEnds.h"
#include "StoreError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0)
        close(fd_);
}

int UniqueFd::release() {
    const int fd = fd_;
    // With -1 the destructor closes nothing; the move constructor relies on this so that one
    // descriptor is not closed twice.
    fd_ = -1;
    return fd;
}

UniqueFd CreateExclusive(const fs::path& path, mode_t mode) {
    // The umask still narrows `mode`, and O_CLOEXEC keeps the descriptor out of programs this
    // process starts.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        ThrowSystemError("Cannot create", path.string(), errno);
    return UniqueFd(fd);
}

UniqueFd OpenForReading(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        ThrowSystemError("Cannot open", path.string(), errno);
    return UniqueFd(fd);
}

void MakeDirectory(const fs::path& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0)
        return;
    // Saved before lstat can overwrite it.
    const int error = errno;
    struct stat info {};
    // lstat does not follow links, so a symlink to a folder is refused. An accepted folder keeps
    // the permissions it has; `mode` applies to a new one.
    if (error == EEXIST && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return;
    // Something other than a folder is in the way, so "not a directory" says more than "exists".
    ThrowSystemError("Cannot create the folder", path.string(), error == EEXIST ? ENOTDIR : error);
}

void WriteAll(int fd, const void* data, std::size_t size, const std::string& what) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            ThrowSystemError("Cannot write", what, errno);
        // write may take less than it was given: if 4096 of 65536 bytes went out, the next round
        // offers the remaining 61440.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Hands the file's bytes to take, one buffer at a time.
template <typename Take> void ReadInChunks(const fs::path& path, Take&& take) {
    UniqueFd in = OpenForReading(path);
    char buffer[65536];
    while (true) {
        const ssize_t got = read(in.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowSystemError("Cannot read", path.string(), errno);
        if (got == 0)
            return;
        // The buffer is reused for the next read, so `take` must use or copy the bytes before it
        // returns. If it throws, the descriptor is still closed.
        take(buffer, static_cast<std::size_t>(got));
    }
}

void CopyFileInto(const fs::path& source, int fd) {
    const std::string what = "a copy of " + source.string();
    ReadInChunks(source, [&](const char* bytes, std::size_t size) { WriteAll(fd, bytes, size, what); });
}

void CopyMailFileInto(const fs::path& source, int fd) {
    // One writer serves the whole file because a CR LF pair can fall across two buffers; finish
    // follows the last of them.
    LfWriter writer(fd, "a copy of " + source.string());
    ReadInChunks(source, [&](const char* bytes, std::size_t size) { writer.write({bytes, size}); });
    writer.finish();
}

std::string ReadWholeFile(const fs::path& path) {
    std::string text;
    ReadInChunks(path, [&](const char* bytes, std::size_t size) { text.append(bytes, size); });
    return text;
}

void SyncFd(int fd, const fs::path& path) {
    if (fsync(fd) != 0)
        ThrowSystemError("Cannot flush", path.string(), errno);
}

void SyncDirectory(const fs::path& dir) {
    // Best effort: the rename itself already happened; some file systems refuse fsync on folders.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

int RenameNoReplace(const fs::path& from, const fs::path& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Just these two errors suggest that the flag is unsupported. Others, such as EEXIST, are the
    // real answer and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // File systems without RENAME_NOREPLACE: link refuses an existing target just the same.
    if (link(from.c_str(), to.c_str()) != 0)
        return errno;
    // Until this succeeds the file has both names. If it fails, the new name is removed again, so
    // the caller finds the file under its old name as before; the first error is kept because the
    // second unlink may change errno.
    if (unlink(from.c_str()) != 0) {
        const int error = errno;
        unlink(to.c_str());
        return error;
    }
    return 0;
}

} // namespace quillo::mailstore
