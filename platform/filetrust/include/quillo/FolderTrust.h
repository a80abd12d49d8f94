#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace quillo {

// Why a folder could let someone else swap what lies below it.
struct UntrustedFolder {
    enum class Doubt {
        Uninspectable,    // stat failed; `error` holds errno
        OtherOwner,       // owned by `owner`, neither this user nor root
        WritableByOthers, // group or others may write (`mode`) and it is not sticky
    };
    std::filesystem::path folder;
    Doubt doubt;
    int error = 0;
    uid_t owner = 0;
    mode_t mode = 0;
};

// The first folder, from `folder` itself up to the root, that anyone but this user or root could
// change, or nothing. Whoever may rename entries in any folder on the way may replace a file below
// it, so every one counts: the folders as the path is written (a link followed, where the link's
// own folder counts too) and the folders of the path with every link resolved. Sticky folders that
// others may write (/tmp) are accepted: there nobody renames another's entries.
std::optional<UntrustedFolder> FirstUntrustedFolder(const std::filesystem::path& folder);

} // namespace quillo
