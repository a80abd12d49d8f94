#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillo::mailstore {

// The password in `file` (its first line). The file must be a regular file owned by the user who
// runs the program and neither readable nor writable by group or others; otherwise it is refused,
// naming the file as `kind`. The password itself never appears in an error. Every secret the store
// keeps in a file (OAuth tokens, a client secret) is read through these same checks.
std::string ReadPasswordFile(const std::filesystem::path& file, std::string_view kind = "IMAP password file");

} // namespace quillo::mailstore
