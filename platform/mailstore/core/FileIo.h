#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>

// Thin POSIX helpers whose failures become StoreErrors naming the path.
namespace quillo::mailstore {

namespace fs = std::filesystem;

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&&) = delete;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release();

private:
    int fd_;
};

// O_CREAT | O_EXCL | O_NOFOLLOW: never reuses or follows anything already at `path`.
UniqueFd CreateExclusive(const fs::path& path, mode_t mode);
UniqueFd OpenForReading(const fs::path& path);

// mkdir that accepts an existing directory (but not a symlink or a file).
void MakeDirectory(const fs::path& path, mode_t mode);

void WriteAll(int fd, const void* data, std::size_t size, const std::string& what);
void CopyFileInto(const fs::path& source, int fd);
// The same with LF line ends, as a Maildir file holds a mail.
void CopyMailFileInto(const fs::path& source, int fd);
std::string ReadWholeFile(const fs::path& path);
void SyncFd(int fd, const fs::path& path);
void SyncDirectory(const fs::path& dir);

// rename that never replaces an existing target; returns 0 or the errno.
int RenameNoReplace(const fs::path& from, const fs::path& to);

} // namespace quillo::mailstore
