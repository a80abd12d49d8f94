#pragma once

#include <string>

namespace quillo::filedrop {

// Copies source to a new file at destination. The destination is created exclusively: any
// entry already there, a symbolic link included, makes the copy fail and is left untouched.
// The bytes are streamed, never held whole in memory. On failure the partial file this copy
// created is removed and a FiledropError naming both paths is thrown.
void CopyToNewFile(const std::string& source, const std::string& destination);

} // namespace quillo::filedrop
