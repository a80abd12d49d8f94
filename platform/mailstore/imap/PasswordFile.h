#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillo::mailstore {

// The password in `file` (its first line). The file is opened and checked as TrustedFile.h says
// (a private regular file of the user, in folders nobody else may change); otherwise it is
// refused, naming the file as `kind`. The password itself never appears in an error. Every secret
// the store keeps in a file (OAuth tokens, a client secret) is read through these same checks.
std::string ReadPasswordFile(const std::filesystem::path& file, std::string_view kind = "IMAP password file");

} // namespace quillo::mailstore
