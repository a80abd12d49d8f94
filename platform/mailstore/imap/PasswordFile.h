#pragma once

#include <filesystem>
#include <string>

namespace quillo::mailstore {

// The password in `file` (its first line). The file is opened and checked as TrustedFile.h says
// (a private regular file of the user, in folders nobody else may change); otherwise it is
// refused, naming the file. The password itself never appears in an error.
std::string ReadPasswordFile(const std::filesystem::path& file);

} // namespace quillo::mailstore
