#pragma once

#include "ExportWays.h"

#include <functional>
#include <string>

namespace quillo::filedrop {

// Moves all bytes of `in` (a plain file) to `out`; on failure sets errno and returns false.
using CopyBytes = std::function<bool(int in, int out)>;

// The kernel's copy, through a buffer where the kernel cannot copy between the two files.
bool CopyAllBytes(int in, int out);

// Where an export goes: the target folder as opened once (every step goes through it, so a link
// swapped into its path meanwhile leads nowhere), the file's name in it, and the path messages and
// the journal name.
struct Destination {
    int folder;
    std::string name;
    std::string path;
};

// Exports source as a new file at destination. The final name is given exclusively: any entry
// already there, a symbolic link included, makes the export fail (EEXIST) and is left untouched.
// Where source lies on the destination's file system, is ours, has no other name and already has
// the mode a new file gets, the export is a second name of it (a hard link, no byte copied);
// otherwise the bytes are copied and named by the first of the ways (ExportWays.h) the folder
// supports, learnt once per folder in `ways`. A failed export leaves no file under its name. On
// another file system than the source's (a tmpfs aside), the file and its folder entry are on the disk before
// this returns. A copy whose size differs from its source's fails. The first export into a folder
// removes the leftovers of killed exports. Throws FiledropError naming both paths.
void ExportFile(const std::string& source, const Destination& destination, FolderWays& ways,
                const CopyBytes& copyBytes = CopyAllBytes);
// The same into the folder of a path, opened without following a link on the way (a link there
// fails the export).
void ExportFile(const std::string& source, const std::string& destination, FolderWays& ways,
                const CopyBytes& copyBytes = CopyAllBytes);
// The same, learning the folder anew.
void ExportFile(const std::string& source, const std::string& destination,
                const CopyBytes& copyBytes = CopyAllBytes);

} // namespace quillo::filedrop
