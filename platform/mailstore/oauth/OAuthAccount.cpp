/*
 * Builds the OAuth settings for two providers and turns a store's settings into the objects that
 * use them. The endpoints that are filled in decide the interactive flow: SignInInteractively
 * looks only at whether a device endpoint is set. Its result is a refresh token for the caller to
 * keep, while MakeOAuthSignIn builds the sign-in that later reads such a token from its file. Both
 * go through MakeTokenClient.
 */
#include "OAuthAccount.h"

#include "DeviceFlow.h"
#include "PasswordFile.h"
#include "PkceFlow.h"

namespace quillo::mailstore::oauth {
namespace {

// The reference points into `imap`, so it is valid only as long as those settings are.
const OAuthSettings& Oauth(const ImapSettings& imap) {
    if (!imap.oauth)
        throw StoreError("The IMAP store of user '" + imap.user +
                         "' signs in with a password file, not with OAuth");
    return *imap.oauth;
}

} // namespace

OAuthSettings MicrosoftSettings(const std::string& clientId, const std::string& tenant) {
    // An empty tenant gives the path /common/oauth2/v2.0/, to which "devicecode" and "token" are
    // added.
    const std::string base =
        "https://login.microsoftonline.com/" + (tenant.empty() ? "common" : tenant) + "/oauth2/v2.0/";
    OAuthSettings settings;
    settings.clientId = clientId;
    settings.deviceUrl = base + "devicecode";
    settings.tokenUrl = base + "token";
    settings.scope = "https://outlook.office.com/IMAP.AccessAsUser.All offline_access";
    return settings;
}

OAuthSettings GoogleSettings(const std::string& clientId, const fs::path& clientSecretFile) {
    // deviceUrl stays empty, which sends SignInInteractively to the browser flow.
    OAuthSettings settings;
    settings.clientId = clientId;
    settings.clientSecretFile = clientSecretFile;
    settings.authUrl = "https://accounts.google.com/o/oauth2/v2/auth";
    settings.tokenUrl = "https://oauth2.googleapis.com/token";
    settings.scope = "https://mail.google.com/";
    return settings;
}

TokenClient MakeTokenClient(const ImapSettings& imap, Clock& clock) {
    const OAuthSettings& oauth = Oauth(imap);
    // Without a secret file the secret is empty, and TokenClient then leaves the field out of its
    // requests.
    const std::string secret = oauth.clientSecretFile.empty()
                                   ? std::string()
                                   : ReadPasswordFile(oauth.clientSecretFile, "OAuth client secret file");
    return TokenClient(HttpClient(imap.caFile), clock, oauth.tokenUrl, oauth.clientId, secret);
}

std::string SignInInteractively(const ImapSettings& imap, int pasteFd, std::ostream& out) {
    const OAuthSettings& oauth = Oauth(imap);
    const TokenClient client = MakeTokenClient(imap);
    const Tokens tokens =
        oauth.deviceUrl.empty()
            ? SignInWithBrowser(client, oauth.authUrl, oauth.scope, pasteFd, out)
            : SignInWithDeviceCode(client, Clock::System(), oauth.deviceUrl, oauth.scope, out);
    // An access token alone would work only until it expires, so the sign-in fails here.
    if (tokens.refreshToken.empty())
        throw StoreError("The token server " + oauth.tokenUrl +
                         " gave no refresh token, so the store could not sign in again later; check that the "
                         "scope asks for offline access");
    return tokens.refreshToken;
}

std::unique_ptr<OAuthSignIn> MakeOAuthSignIn(const ImapSettings& imap, const RefreshTokenFile& tokenFile,
                                             Clock& clock) {
    // The clock is held by reference and must outlive the sign-in.
    return std::make_unique<OAuthSignIn>(imap.user, Oauth(imap).scope, MakeTokenClient(imap, clock),
                                         tokenFile, clock);
}

} // namespace quillo::mailstore::oauth
