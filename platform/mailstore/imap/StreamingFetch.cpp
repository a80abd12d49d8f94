/*
 * Copies one mail from the IMAP server into a file without a name, piece by piece. FetchToFile
 * asks for pieces at a growing offset and passes their bytes through an LfWriter into the file
 * UnnamedFile made, until a short piece or the announced size ends the loop.
 */
#include "StreamingFetch.h"

#include "LineEnds.h"
#include "StoreError.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

UniqueFd UnnamedFile(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return UniqueFd(fd);
    // Only these errors lead to the fallback; EISDIR comes from kernels that do not know
    // O_TMPFILE.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        ThrowSystemError("Cannot make a file for a fetched mail in", folder.string(), errno);
    // A file system without unnamed files: a private name, removed at once.
    std::string name = (folder / "fetch-XXXXXX").string();
    UniqueFd named(mkostemp(name.data(), O_CLOEXEC));
    if (named.get() < 0)
        ThrowSystemError("Cannot make a file for a fetched mail in", folder.string(), errno);
    unlink(name.c_str());
    return named;
}

} // namespace

UniqueFd FetchToFile(ImapConnection& imap, std::uint32_t uid, const std::filesystem::path& folder,
                     std::uint64_t maxMailBytes, std::uint32_t pieceBytes) {
    UniqueFd file = UnnamedFile(folder);
    LfWriter writer(file.get(), "a fetched mail in " + folder.string());
    const auto tooLarge = [&](std::uint64_t bytes) {
        return StoreError("The mail UID " + std::to_string(uid) + " on " + imap.endpoint().name() + " has " +
                          (bytes > maxMailBytes ? "more than " : "") + std::to_string(bytes) +
                          " bytes, above the store's limit of " + std::to_string(maxMailBytes) +
                          " (ImapMaxMailBytes); it stays where it is");
    };
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> size;
    while (true) {
        const auto piece = imap.fetchPiece(uid, offset, pieceBytes, offset == 0,
                                           [&](std::string_view bytes) { writer.write(bytes); });
        // The size is taken from the first piece only; when there is none, the running count below
        // still enforces the limit.
        if (offset == 0) {
            size = piece.mailSize;
            if (size && *size > maxMailBytes)
                throw tooLarge(*size);
        }
        offset += piece.length;
        if (offset > maxMailBytes)
            throw tooLarge(offset);
        // With pieces of 1048576 bytes, a mail of 2500000 ends on its third, 402848 long. One of
        // exactly 2097152 ends after the second if its size is known; otherwise an empty third
        // piece ends it.
        if (piece.length < pieceBytes || (size && offset == *size))
            break;
    }
    writer.finish();
    return file;
}

} // namespace quillo::mailstore
