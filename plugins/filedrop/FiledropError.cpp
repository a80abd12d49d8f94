#include "FiledropError.h"

#include <cerrno>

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
        return PathAccess;
    }
}

} // namespace quillo::filedrop
