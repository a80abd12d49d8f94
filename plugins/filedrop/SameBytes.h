#pragma once

#include <string>

namespace quillo::filedrop {

// True when path is a plain file (not followed through a link) holding exactly the bytes of source.
bool SameBytes(const std::string& path, const std::string& source);

} // namespace quillo::filedrop
