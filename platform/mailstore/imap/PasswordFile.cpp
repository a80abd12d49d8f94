/*
 * Turns a private file into a password: it checks the open file, reads at most 64 KiB, keeps the
 * first line and refuses an empty one.
 */
#include "PasswordFile.h"

#include "CoreDumps.h"
#include "StoreError.h"
#include "TrustedFile.h"

namespace quillo::mailstore {

std::string ReadPasswordFile(const std::filesystem::path& file, std::string_view kind) {
    const std::string what(kind);
    // Called before the secret enters this process's memory.
    KeepSecretsOutOfCoreDumps();
    const UniqueFd fd = OpenTrustedFile(file, what, FileReaders::OwnerOnly);
    std::string password = ReadTrustedFile(fd.get(), file, what, 64 * 1024);
    // "abc\r\nnote" is cut to 3 characters; without a line end the search gives npos, and min
    // keeps the whole text.
    password.resize(std::min(password.find_first_of("\r\n"), password.size()));
    if (password.empty())
        throw StoreError("The " + what + " '" + file.string() + "' holds no password");
    if (password.find('\0') != std::string::npos)
        throw StoreError("The " + what + " '" + file.string() + "' holds a NUL byte");
    return password;
}

} // namespace quillo::mailstore
