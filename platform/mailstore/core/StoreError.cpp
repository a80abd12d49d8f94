/*
 * Puts a failed call's error number into words and throws a StoreError.
 */
#include "StoreError.h"

#include <cstring>

namespace quillo::mailstore {

void ThrowSystemError(const std::string& what, const std::string& path, int error) {
    throw StoreError(what + " '" + path + "': " + std::strerror(error));
}

} // namespace quillo::mailstore
