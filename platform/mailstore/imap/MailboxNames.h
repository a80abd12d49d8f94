#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillo::mailstore {

// Archives are display names whose parts are joined by '/'; on the server each archive is a
// mailbox whose parts are joined by the server's hierarchy delimiter and written in modified
// UTF-7, as IMAP requires for names beyond ASCII.

// Throws StoreError for an empty part, text that is not UTF-8, or a part holding the delimiter.
std::string MailboxForArchive(std::string_view displayName, char delimiter);
// Nothing when the mailbox name is not one MailboxForArchive writes.
std::optional<std::string> ArchiveForMailbox(std::string_view mailbox, char delimiter);
// The mailbox as an IMAP quoted string; empty when it cannot be one.
std::string QuotedMailbox(const std::string& mailbox);

} // namespace quillo::mailstore
