#pragma once

#include <stdexcept>
#include <string>

namespace quillo::mailstore {

// Every failure of the store; the text says what failed and where.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store has not been made (`mailstore init`): a fault of the set-up, not of the store.
class StoreMissing : public StoreError {
public:
    using StoreError::StoreError;
};

// "<what> '<path>': <strerror(errno)>" for a failed system call.
[[noreturn]] void ThrowSystemError(const std::string& what, const std::string& path, int error);

} // namespace quillo::mailstore
