/*
 * Keeps one refresh token as a single line of text in a file. Reading leaves the checks to the
 * password file reader, and saving goes through a temporary file that is removed again when a step
 * fails.
 */
#include "RefreshTokenFile.h"

#include "FileIo.h"
#include "PasswordFile.h"
#include "StoreError.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace quillo::mailstore::oauth {

RefreshTokenFile::RefreshTokenFile(std::filesystem::path file) : file_(std::move(file)) {}

std::string RefreshTokenFile::read() const {
    std::error_code error;
    // The link itself is looked at, so a dangling link counts as present and goes on to the
    // reader.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file_, error)))
        throw StoreError("There is no OAuth refresh token at '" + file_.string() +
                         "'; run `mailstore login`");
    return ReadPasswordFile(file_, "OAuth refresh token file");
}

void RefreshTokenFile::save(const std::string& token) const {
    // A line break would split the token over several lines of the file.
    if (token.empty() || token.find_first_of("\r\n") != std::string::npos)
        throw StoreError("The token server sent a refresh token that cannot be kept in '" + file_.string() +
                         "'");
    // In the same folder, because a rename is atomic only within one file system.
    const std::filesystem::path temp = file_.string() + ".new-" + std::to_string(getpid());
    std::remove(temp.c_str()); // a leftover of a crash
    try {
        UniqueFd fd = CreateExclusive(temp, 0600);
        const std::string line = token + "\n";
        WriteAll(fd.get(), line.data(), line.size(), temp.string());
        // Flushed before the rename, or a crash could leave the new name with incomplete contents.
        SyncFd(fd.get(), temp);
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
    if (std::rename(temp.c_str(), file_.c_str()) != 0) {
        // Saved first, as remove may overwrite errno.
        const int error = errno;
        std::remove(temp.c_str());
        ThrowSystemError("Cannot put the new OAuth refresh token in place at", file_.string(), error);
    }
    SyncDirectory(file_.parent_path());
}

} // namespace quillo::mailstore::oauth
