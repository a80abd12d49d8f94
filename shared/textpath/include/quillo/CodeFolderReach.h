#pragma once

#include <string>

namespace quillo {

// A folder opened without following a symbolic link anywhere on its path.
struct FolderWithoutLinks {
    int fd = -1;           // an O_PATH descriptor of the folder, the caller's to close; -1 when not opened
    int error = 0;         // else why: ENOENT (a part is missing), ENOTDIR (a part is no folder),
                           // ELOOP (a part is a symbolic link) or what the system said
    std::string stoppedAt; // the path as far as the part that failed
    std::string walked;    // the folder's path as walked: absolute, without "." and ".." parts
};

// Opens the folder part by part, from "/" (a relative path from the working directory), each part
// with O_NOFOLLOW: a link put or swapped in anywhere on the way makes it fail instead of leading
// elsewhere. Whatever is done in the folder afterwards goes through fd (the *at calls), so the
// folder checked is the folder written to. UTF-8, native syntax.
FolderWithoutLinks OpenFolderWithoutLinks(const std::string& path);

enum class CodeFolderReach {
    Apart,
    IsOrInside, // the code folder or a folder inside it
    OnTheWay,   // a folder above the code folder
};

// Where a file put into the opened folder could end up, compared with the code folder by device
// and inode: the folder and every folder above it (found through "..") with the code folder, and
// the folder with every folder above the code folder; so a bind mount or a link names the same
// folder. FUSE file systems that ignore case (exfat-fuse) give each spelling of a folder its own
// inode, so the walked path is also compared with the code folder's real path without regard to
// case ("CODE" for "Code"). The code folder's path is followed as it is (it is the programs' own);
// one that cannot be opened counts as apart, since nothing is loaded from it.
CodeFolderReach ReachOfCodeFolder(const FolderWithoutLinks& folder, const std::string& codeFolder);

} // namespace quillo
