#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillo::filedrop {

// Moves all bytes of `in` (a plain file) to `out`; on failure sets errno and returns false.
using CopyBytes = std::function<bool(int in, int out)>;

// The kernel's copy, through a buffer where the kernel cannot copy between the two files.
bool CopyAllBytes(int in, int out);

// Exports source as a new file at destination, whole or not at all: a program watching the folder
// never sees a half-written file under the final name, and a failed or killed export leaves none.
// The final name is given exclusively: any entry already there, a symbolic link included, makes the
// export fail and is left untouched. Where source lies on the destination's file system, is ours,
// has no other name and already has the mode a new file gets, the export is a second name of it (a
// hard link, no byte copied); otherwise the bytes are copied into an unnamed file in the folder
// (or a hidden ".quillo-export-…" one where the file system has no unnamed files), which is then
// named. A copy whose size differs from its source's fails. Throws FiledropError naming both paths.
void ExportFile(const std::string& source, const std::string& destination);
void ExportFile(const std::string& source, const std::string& destination, const CopyBytes& copyBytes);

// True for the temporary name of an export in progress.
bool IsExportInProgress(std::string_view fileName);

} // namespace quillo::filedrop
