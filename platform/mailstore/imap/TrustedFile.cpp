/*
 * Opens and reads files whose content the store relies on, and refuses those that another user
 * could have changed. OpenTrustedFile opens the file and runs CheckTrustedFile on the descriptor:
 * type, owner and mode first, then the folders above. ReadTrustedFile makes no checks of its own
 * beyond the size limit, so the descriptor given to it should come from OpenTrustedFile or have
 * passed CheckTrustedFile.
 */
#include "TrustedFile.h"

#include "StoreError.h"

#include <quillo/FolderTrust.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

std::string Quoted(const std::string& what, const std::filesystem::path& file) {
    return what + " '" + file.string() + "'";
}

// Anyone who may rename or replace entries in a folder above the file may swap the file itself.
void CheckFoldersAbove(const std::filesystem::path& file, const std::string& what) {
    // A relative path is made absolute first, so that the folders above the working directory are
    // looked at too.
    const auto doubt = FirstUntrustedFolder(std::filesystem::absolute(file).parent_path());
    if (!doubt)
        return;
    const std::string folder = "'" + doubt->folder.string() + "'";
    switch (doubt->doubt) {
    case UntrustedFolder::Doubt::Uninspectable:
        ThrowSystemError("Cannot inspect the folder above the " + Quoted(what, file), doubt->folder.string(),
                         doubt->error);
    case UntrustedFolder::Doubt::OtherOwner:
        throw StoreError("The folder " + folder + " above the " + Quoted(what, file) +
                         " belongs to another user, who could replace the file; it is refused");
    case UntrustedFolder::Doubt::WritableByOthers:
        throw StoreError("The folder " + folder + " above the " + Quoted(what, file) +
                         " may be changed by others, who could replace the file; it is refused (chmod go-w)");
    }
}

} // namespace

void CheckTrustedFile(int fd, const std::filesystem::path& file, const std::string& what,
                      FileReaders readers) {
    // Asks the descriptor, not the path, so the file checked is the very one that is read later,
    // even if the name is given to another file meanwhile.
    struct stat info {};
    if (fstat(fd, &info) != 0)
        ThrowSystemError("Cannot inspect the " + what, file.string(), errno);
    if (!S_ISREG(info.st_mode))
        throw StoreError("The " + Quoted(what, file) + " is not a regular file");
    // Root may own a CA file but not a secret, unless the program itself runs as root.
    const bool ownerAccepted =
        info.st_uid == geteuid() || (readers == FileReaders::Anyone && info.st_uid == 0);
    if (!ownerAccepted)
        throw StoreError("The " + Quoted(what, file) + " must belong to the user who runs the program" +
                         (readers == FileReaders::Anyone ? " (or to root)" : "") + "; it is refused");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw StoreError("The " + Quoted(what, file) +
                         " may be changed by others; it is refused (chmod go-w)");
    // Mode 0640 passes the write check above, but 0640 & 077 leaves 040, so a secret is refused; a
    // CA file with 0644 is accepted.
    if (readers == FileReaders::OwnerOnly && (info.st_mode & 077) != 0)
        throw StoreError("The " + Quoted(what, file) +
                         " may be read by others; it is refused (make it private: chmod 600)");
    CheckFoldersAbove(file, what);
}

UniqueFd OpenTrustedFile(const std::filesystem::path& file, const std::string& what, FileReaders readers) {
    // O_NOFOLLOW covers only the last part of the path; links among the folders are still
    // followed.
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        ThrowSystemError("Cannot open the " + what, file.string(), errno);
    // Takes ownership before the checks, so a refusal closes the descriptor.
    UniqueFd owned(fd);
    CheckTrustedFile(fd, file, what, readers);
    return owned;
}

std::string ReadTrustedFile(int fd, const std::filesystem::path& file, const std::string& what,
                            std::size_t limit) {
    std::string content;
    char buffer[4096];
    // Reads from the descriptor's current position to the end of the file; a signal that
    // interrupts a read only repeats it.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowSystemError("Cannot read the " + what, file.string(), errno);
        content.append(buffer, static_cast<std::size_t>(got));
        // Checked after each block, so at most one buffer beyond the limit is held; a file of
        // exactly `limit` bytes is accepted.
        if (content.size() > limit)
            throw StoreError("The " + Quoted(what, file) + " is larger than " + std::to_string(limit) +
                             " bytes; it is refused");
    }
    return content;
}

} // namespace quillo::mailstore
