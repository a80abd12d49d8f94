#pragma once

#include "PartFiles.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::mailstore {

// Whether a part is a TNEF container: its type says so, or it is named "winmail.dat".
bool IsTnefPart(GMimeObject* part, const std::string& name);

// How many files a TNEF stream announces (its attachments' rendering data), read without
// libytnef, whose time grows with their square; nothing when the stream is not TNEF.
std::optional<std::size_t> TnefFileCount(std::string_view stream);

// The files a TNEF stream carries, in their order, with their long names as UTF-8 (from the MAPI
// properties, else the title in the stream's code page). Nothing when the stream cannot be
// decoded or carries no file (only the message's rich text).
std::vector<ExtractedFile> TnefFiles(std::string stream);

} // namespace quillo::mailstore
