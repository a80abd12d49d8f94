#include "PasswordFile.h"

#include "FileIo.h"
#include "StoreError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {

std::string ReadPasswordFile(const std::filesystem::path& file, std::string_view kind) {
    const std::string what(kind);
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        ThrowSystemError("Cannot open the " + what, file.string(), errno);
    UniqueFd owned(fd);
    struct stat info {};
    if (fstat(fd, &info) != 0)
        ThrowSystemError("Cannot inspect the " + what, file.string(), errno);
    if (!S_ISREG(info.st_mode))
        throw StoreError("The " + what + " '" + file.string() + "' is not a regular file");
    if (info.st_uid != geteuid())
        throw StoreError("The " + what + " '" + file.string() +
                         "' must belong to the user who runs the program; it is refused");
    if ((info.st_mode & 077) != 0)
        throw StoreError("The " + what + " '" + file.string() +
                         "' may be read by others; it is refused (make it private: chmod 600)");
    std::string password;
    char buffer[512];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowSystemError("Cannot read the " + what, file.string(), errno);
        password.append(buffer, static_cast<std::size_t>(got));
    }
    password.resize(std::min(password.find_first_of("\r\n"), password.size()));
    if (password.empty())
        throw StoreError("The " + what + " '" + file.string() + "' is empty");
    return password;
}

} // namespace quillo::mailstore
