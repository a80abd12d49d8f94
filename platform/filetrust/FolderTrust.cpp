/*
 * Walks from a folder up to the root and reports the first step whose owner or mode raises a doubt
 * or that cannot be inspected. The walk covers the absolute path as written first, then the path
 * with its links resolved, each from the deepest folder upwards.
 */
#include "quillo/FolderTrust.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace quillo {
namespace {

namespace fs = std::filesystem;

// stat follows links, so the owner and mode are those of a link's target. The owner is checked
// before the mode and wins when both raise a doubt.
std::optional<UntrustedFolder> Doubt(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return UntrustedFolder{folder, UntrustedFolder::Doubt::Uninspectable, errno, 0, 0};
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return UntrustedFolder{folder, UntrustedFolder::Doubt::OtherOwner, 0, info.st_uid,
                               info.st_mode & 07777};
    // Mode 0775 is reported even if this user owns the folder; 01777 passes because of its sticky
    // bit.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        return UntrustedFolder{folder, UntrustedFolder::Doubt::WritableByOthers, 0, info.st_uid,
                               info.st_mode & 07777};
    return std::nullopt;
}

// `path` and every folder above it, the path itself first.
std::vector<fs::path> UpToTheRoot(fs::path path) {
    std::vector<fs::path> folders;
    for (;;) {
        folders.push_back(path);
        // Only the root has no relative part: "/a/b" gives "/a/b", "/a", "/".
        if (!path.has_relative_path())
            return folders;
        path = path.parent_path();
    }
}

} // namespace

std::optional<UntrustedFolder> FirstUntrustedFolder(const fs::path& folder) {
    std::error_code error;
    fs::path written = fs::absolute(folder, error).lexically_normal();
    if (error)
        return UntrustedFolder{folder, UntrustedFolder::Doubt::Uninspectable, error.value(), 0, 0};
    // A trailing slash survives normalising, and "/a/b/" would then list "/a/b" twice.
    if (written.has_relative_path() && !written.has_filename())
        written = written.parent_path();
    const fs::path resolved = fs::canonical(written, error);
    if (error)
        return UntrustedFolder{written, UntrustedFolder::Doubt::Uninspectable, error.value(), 0, 0};
    for (const fs::path& path : {written, resolved})
        for (const fs::path& step : UpToTheRoot(path))
            if (auto doubt = Doubt(step))
                return doubt;
    return std::nullopt;
}

} // namespace quillo
