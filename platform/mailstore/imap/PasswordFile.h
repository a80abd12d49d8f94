#pragma once

#include <filesystem>
#include <string>

namespace quillo::mailstore {

// The password in `file` (its first line). The file must be a regular file owned by the user who
// runs the program and neither readable nor writable by group or others; otherwise it is refused,
// naming the file. The password itself never appears in an error.
std::string ReadPasswordFile(const std::filesystem::path& file);

} // namespace quillo::mailstore
