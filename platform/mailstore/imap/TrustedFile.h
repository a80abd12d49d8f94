#pragma once

#include "FileIo.h"

#include <filesystem>
#include <string>

namespace quillo::mailstore {

// Who may read a file the store trusts; nobody but its owner may ever change it.
enum class FileReaders {
    OwnerOnly, // a secret: the owner is the user who runs the program
    Anyone,    // public but trusted (a CA file): the owner may also be root
};

// Opens `file` for reading without blocking (a FIFO) and without following a symbolic link, and
// checks it with CheckTrustedFile before anything is read. `what` names the file in errors
// ("the IMAP password file").
UniqueFd OpenTrustedFile(const std::filesystem::path& file, const std::string& what, FileReaders readers);

// The checks on an already open descriptor of `file`: a regular file, owned as `readers` says,
// not writable (and for OwnerOnly not readable) by group or others; and no folder above it may be
// changed by anyone else (owned by the user or root, and writable by group or others only when
// sticky, as /tmp). Throws StoreError naming the file or the folder.
void CheckTrustedFile(int fd, const std::filesystem::path& file, const std::string& what, FileReaders readers);

// The whole content of an opened file, up to `limit` bytes; more is refused.
std::string ReadTrustedFile(int fd, const std::filesystem::path& file, const std::string& what,
                            std::size_t limit);

} // namespace quillo::mailstore
