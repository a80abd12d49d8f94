#pragma once

#include "Clock.h"
#include "OAuthSignIn.h"
#include "Store.h"

#include <memory>
#include <ostream>

namespace quillo::mailstore::oauth {

// Where the well-known providers hand out tokens for IMAP, as their documentation gives them.
OAuthSettings MicrosoftSettings(const std::string& clientId, const std::string& tenant);
OAuthSettings GoogleSettings(const std::string& clientId, const fs::path& clientSecretFile);

// The token endpoint of the store's client; the client secret, if any, is read from its private file.
TokenClient MakeTokenClient(const ImapSettings& imap, Clock& clock = Clock::System());

// Signs the store's user in interactively (device code, or a browser with PKCE when the settings
// name no device endpoint) and gives the refresh token. Prompts go to `out`; a pasted address is
// read from `pasteFd`.
std::string SignInInteractively(const ImapSettings& imap, int pasteFd, std::ostream& out);

std::unique_ptr<OAuthSignIn> MakeOAuthSignIn(const ImapSettings& imap, const RefreshTokenFile& tokenFile,
                                             Clock& clock = Clock::System());

} // namespace quillo::mailstore::oauth
