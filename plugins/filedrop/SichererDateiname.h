#pragma once

#include <string>

namespace quillo::filedrop {

// A path at which nothing exists yet: Path itself when it is free, else Path's stem with a blank
// and the next counter after the highest numbered sibling ("Rechnung 001.pdf"), zero-padded to
// at least minDigits (at least 2) digits and widened to the longest suffix already in use.
// A suffix whose number does not fit into 32 bits counts neither for the number nor for the width.
// Only chooses the name; it does not reserve it. Throws FiledropError when the counter does not
// fit into 32 bits, or when the folder cannot be listed.
// The folder is the open folderFd, which path (named in messages) names.
std::string SichererDateiname(int folderFd, const std::string& path, int minDigits);

} // namespace quillo::filedrop
