#pragma once

#include "TokenClient.h"

#include <ostream>

namespace quillo::mailstore::oauth {

// The authorization code grant with PKCE (S256) and a loopback redirect: prints the address to
// open in a browser, then takes the code from the browser's return to 127.0.0.1 or from the
// final address pasted on `pasteFd`. The state must match, so a stray or forged return is refused.
Tokens SignInWithBrowser(const TokenClient& client, const std::string& authUrl, const std::string& scope,
                         int pasteFd, std::ostream& out);

} // namespace quillo::mailstore::oauth
