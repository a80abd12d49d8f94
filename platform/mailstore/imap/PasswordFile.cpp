#include "PasswordFile.h"

#include "StoreError.h"
#include "TrustedFile.h"

namespace quillo::mailstore {

std::string ReadPasswordFile(const std::filesystem::path& file) {
    constexpr const char* What = "IMAP password file";
    const UniqueFd fd = OpenTrustedFile(file, What, FileReaders::OwnerOnly);
    std::string password = ReadTrustedFile(fd.get(), file, What, 64 * 1024);
    password.resize(std::min(password.find_first_of("\r\n"), password.size()));
    if (password.empty())
        throw StoreError(std::string("The ") + What + " '" + file.string() + "' holds no password");
    if (password.find('\0') != std::string::npos)
        throw StoreError(std::string("The ") + What + " '" + file.string() + "' holds a NUL byte");
    return password;
}

} // namespace quillo::mailstore
