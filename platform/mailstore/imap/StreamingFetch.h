#pragma once

#include "FileIo.h"
#include "ImapConnection.h"

#include <cstdint>
#include <filesystem>

namespace quillo::mailstore {

constexpr std::uint32_t FetchPieceBytes = 1u << 20;

// Fetches mail `uid` of the selected mailbox in pieces of `pieceBytes` into a new unnamed file in
// `folder` (gone once closed), with LF line ends as a Maildir file holds it, so memory does not
// grow with the mail. A mail larger than `maxMailBytes`, by its size or by what arrives, is
// refused with a StoreError before or while it is fetched. Returns the file, positioned anywhere.
UniqueFd FetchToFile(ImapConnection& imap, std::uint32_t uid, const std::filesystem::path& folder,
                     std::uint64_t maxMailBytes, std::uint32_t pieceBytes = FetchPieceBytes);

} // namespace quillo::mailstore
