#pragma once

#include "SignIn.h"
#include "Store.h"

#include <memory>

namespace quillo::mailstore {

// How the store's IMAP user signs in: the password file, or the OAuth tokens beside the settings.
// An OAuth sign-in is kept for the life of the process, so its access token serves every
// connection until it is due for a refresh.
std::shared_ptr<SignIn> StoreSignIn(const Store& store, const ImapSettings& imap);

} // namespace quillo::mailstore
