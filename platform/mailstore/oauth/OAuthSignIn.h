#pragma once

#include "Clock.h"
#include "RefreshTokenFile.h"
#include "SignIn.h"
#include "TokenClient.h"

#include <mutex>
#include <optional>

namespace quillo::mailstore::oauth {

// Signs the IMAP user in with an OAuth access token, by OAUTHBEARER or XOAUTH2, whichever the
// server offers. The access token lives in memory only and is refreshed shortly before it
// expires and once more when the server refuses it; a rotated refresh token is saved before it
// is used. A refresh token the token server no longer accepts ends in one line that says to run
// `mailstore login`.
class OAuthSignIn : public SignIn {
public:
    OAuthSignIn(std::string user, std::string scope, TokenClient client, RefreshTokenFile file,
                Clock& clock = Clock::System());

    void signIn(SaslSession& session) override;

private:
    const std::string& accessToken(bool refresh);

    std::string user_;
    std::string scope_;
    TokenClient client_;
    RefreshTokenFile file_;
    Clock& clock_;
    std::mutex mutex_;
    std::optional<Tokens> current_;
};

} // namespace quillo::mailstore::oauth
