#pragma once

#include <stdexcept>
#include <string>

namespace quillo::filedrop {

// A failure that ends a member call; the number follows the classic runtime error numbers
// so that a host can tell an overflow from a file error without parsing the text.
class FiledropError : public std::runtime_error {
public:
    enum Number {
        Overflow = 6,
        SubscriptOutOfRange = 9,
        FileExists = 58,
        DiskFull = 61,
        PermissionDenied = 70,
        PathAccess = 75
    };

    FiledropError(int number, const std::string& description, int systemError = 0)
        : std::runtime_error(description), number_(number), systemError_(systemError) {}
    int number() const { return number_; }
    // The errno of the failed system call, 0 when none failed.
    int systemError() const { return systemError_; }

    // The number for a failed system call, from its errno.
    static int numberForErrno(int err);
    // The error for a failed system call: what failed, then the system's reason.
    static FiledropError fromErrno(int err, const std::string& what);

private:
    int number_;
    int systemError_;
};

} // namespace quillo::filedrop
