#pragma once

#include <string>

namespace quillo {

// True when a file put into `folder` could end up where the programs load code from: `folder` is
// the code folder, lies inside it, or lies on the way to it. Both paths are compared as written
// (made absolute) and with symbolic links resolved as far as they exist, so a link to or into the
// code folder counts, and so does a link the code folder is reached through. UTF-8, native syntax.
bool ReachesCodeFolder(const std::string& folder, const std::string& codeFolder);

} // namespace quillo
