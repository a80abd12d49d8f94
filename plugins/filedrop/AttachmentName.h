#pragma once

#include <string>
#include <string_view>

namespace quillo::filedrop {

// The name under which an attachment lands in the target directory: its own name without any
// folder parts (everything up to the last "\", "/" or ":"), control, format and other invisible
// characters (U+202E, zero-width ones, fillers such as U+3164, U+2028/U+2029) replaced by "_",
// shortened to fit the file system with room for a counter, and "Anhang" when nothing usable is
// left ("", "." or ".."). A leading "." becomes "_" (".bashrc" as "_bashrc"), so no export lands
// hidden. A NUL inside the name is a control character like the others, never its end. The result
// never leaves the target directory.
std::string AttachmentFileName(std::string_view ownName);

} // namespace quillo::filedrop
