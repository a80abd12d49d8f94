#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::mailstore {

// Archives are addressed by display names whose parts are joined by '/' ("Eingang/Erledigt").
// Each archive has a folder directly under the store's root (its Maildir++ folder, or the local
// folder an IMAP archive is opened by) whose name is '.' followed by the parts joined by '.'.
// Inside a part, '.', '/', '\', '%' and control characters are written as %XX, so no name is
// split, lost, or able to leave the root.

// The Maildir++ folder name of a display name; throws StoreError for an empty part, text that
// is not UTF-8, or a name the file system cannot hold.
std::string FolderForArchive(std::string_view displayName);

// The display name of a Maildir++ folder name, or nothing when the folder name is not one that
// FolderForArchive writes (Maildir internals, other tools' folders).
std::optional<std::string> ArchiveForFolder(std::string_view folderName);

// The display name of the archive folder at `folderPath` (a trailing '/' or '\' allowed), which
// must lie directly under `root`; throws StoreError otherwise. Whether the archive exists is the
// caller's to check.
std::string ArchiveAtFolderPath(const std::filesystem::path& root, std::string_view folderPath);

} // namespace quillo::mailstore
