#pragma once

#include <stdexcept>
#include <string>

namespace quillo::mailstore {

// Every failure of the store; the text says what failed and where.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<what> '<path>': <strerror(errno)>" for a failed system call.
[[noreturn]] void ThrowSystemError(const std::string& what, const std::string& path, int error);

} // namespace quillo::mailstore
