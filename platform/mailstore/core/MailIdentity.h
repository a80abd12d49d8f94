#pragma once

#include <string>
#include <string_view>

namespace quillo::mailstore {

class Store;

// What sets one store's mails apart from those of every other store: the id `init` gave it, its
// root folder and, on IMAP, the server and the user. 32 hex digits; stable while the store stays
// where it is.
std::string StoreScope(const Store& store);

// The lasting name of one mail: its store's scope, a blank, and the backend's part that names the
// mail within the store (`maildir:<unique part>`, `imap:<mailbox>;<UIDVALIDITY>:<UID>`). Every
// identity the store gives is made here.
std::string MailIdentity(std::string_view storeScope, std::string_view mailPart);

} // namespace quillo::mailstore
