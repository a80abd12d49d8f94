/*
 * Collects unpacked bytes in one temporary file and copies ranges of it to another descriptor. The
 * offset from append, kept together with the size, is what copyTo needs to find the bytes again.
 */
#include "SpillFile.h"

#include "StoreError.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quillo::mailstore {

std::uint64_t SpillFile::append(std::string_view bytes) {
    if (!fd_) {
        const fs::path folder = fs::temp_directory_path();
        // O_TMPFILE gives the file no name, so nothing has to be deleted: its space is freed once
        // the descriptor closes.
        const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            ThrowSystemError("Cannot make a file for unpacked attachments in", folder.string(), errno);
        fd_.emplace(fd);
    }
    const std::uint64_t at = end_;
    WriteAll(fd_->get(), bytes.data(), bytes.size(), "unpacked attachments (temporary file)");
    end_ += bytes.size();
    return at;
}

void SpillFile::copyTo(std::uint64_t offset, std::uint64_t size, int fd, const std::string& name) const {
    constexpr std::size_t ChunkBytes = 256 << 10;
    const auto chunk = std::make_unique_for_overwrite<char[]>(ChunkBytes);
    while (size > 0) {
        // pread leaves the file position alone, so reading back never moves the place where the
        // next append writes.
        const ssize_t got = pread(fd_ ? fd_->get() : -1, chunk.get(),
                                  std::min<std::uint64_t>(size, ChunkBytes), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw StoreError("Cannot read the unpacked attachment '" + name +
                             "' back from its temporary file");
        WriteAll(fd, chunk.get(), std::size_t(got), "attachment '" + name + "'");
        offset += std::uint64_t(got);
        size -= std::uint64_t(got);
    }
}

} // namespace quillo::mailstore
