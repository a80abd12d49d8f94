#pragma once

#include "Backend.h"

#include <string>
#include <string_view>

// Entries that are not mails carry their kind in the Maildir file name as a field ",K=<kind>"
// beside the unique part, as Dovecot carries ",S=<size>". A sender cannot forge it through the
// mail's content, and a move keeps it because a move keeps the file name.
namespace quillo::mailstore {

int KindOfFile(std::string_view fileName);
// "" for a mail, ",K=<kind>" otherwise; throws StoreError for a kind below 1.
std::string KindField(int kind);

} // namespace quillo::mailstore
