/*
 * Condenses the many errno values into the few numbers a host can tell apart and appends the
 * system's text; ENOSPC, for example, becomes 61.
 */
#include "FiledropError.h"

#include <cerrno>
#include <cstring>

namespace quillo::filedrop {

int FiledropError::numberForErrno(int err) {
    switch (err) {
    case EEXIST:
        return FileExists;
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    case EACCES:
    case EPERM:
        return PermissionDenied;
    default:
        // Everything else, ENOENT included, becomes 75.
        return PathAccess;
    }
}

FiledropError FiledropError::fromErrno(int err, const std::string& what) {
    return FiledropError(numberForErrno(err), what + ": " + std::strerror(err), err);
}

} // namespace quillo::filedrop
