#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::mailstore {

// Archives are addressed by display names whose parts are joined by '/' ("Eingang/Erledigt").
// On disk each archive is a Maildir++ folder directly under the root whose name is '.' followed
// by the parts joined by '.'. Inside a part, '.', '/', '\', '%' and control characters are
// written as %XX, so no name is split, lost, or able to leave the root.

// The Maildir++ folder name of a display name; throws StoreError for an empty part, text that
// is not UTF-8, or a name the file system cannot hold.
std::string FolderForArchive(std::string_view displayName);

// The display name of a Maildir++ folder name, or nothing when the folder name is not one that
// FolderForArchive writes (Maildir internals, other tools' folders).
std::optional<std::string> ArchiveForFolder(std::string_view folderName);

} // namespace quillo::mailstore
