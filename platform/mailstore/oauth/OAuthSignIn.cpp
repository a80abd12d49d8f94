#include "OAuthSignIn.h"

#include <QByteArray>

namespace quillo::mailstore::oauth {
namespace {

// Long enough for a slow logon to finish before the token runs out.
constexpr auto RefreshMargin = std::chrono::minutes(5);

// RFC 7628: a comma or an equals sign in the user name is escaped in the GS2 header.
std::string SaslName(const std::string& user) {
    std::string escaped;
    for (char c : user)
        escaped += c == ',' ? "=2C" : c == '=' ? "=3D" : std::string(1, c);
    return escaped;
}

std::string InitialResponse(const std::string& mechanism, const std::string& user,
                            const std::string& serverName, const std::string& token) {
    std::string message;
    if (mechanism == "OAUTHBEARER") {
        const auto colon = serverName.rfind(':');
        message = "n,a=" + SaslName(user) + ",\x01host=" + serverName.substr(0, colon) +
                  "\x01port=" + serverName.substr(colon + 1) + "\x01" + "auth=Bearer " + token + "\x01\x01";
    } else {
        message = "user=" + user + "\x01" + "auth=Bearer " + token + "\x01\x01";
    }
    return QByteArray::fromStdString(message).toBase64().toStdString();
}

// The server's JSON error, on one line.
std::string Challenge(const std::string& base64) {
    std::string text = QByteArray::fromBase64(QByteArray::fromStdString(base64)).toStdString();
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return text;
}

} // namespace

OAuthSignIn::OAuthSignIn(std::string user, std::string scope, TokenClient client, RefreshTokenFile file,
                         Clock& clock)
    : user_(std::move(user)), scope_(std::move(scope)), client_(std::move(client)), file_(std::move(file)),
      clock_(clock) {}

const std::string& OAuthSignIn::accessToken(bool refresh) {
    if (!refresh && current_ && clock_.now() + RefreshMargin < current_->expiresAt)
        return current_->accessToken;
    // Read at every refresh: `mailstore login` may have replaced it since.
    const std::string refreshToken = file_.read();
    Tokens fresh;
    try {
        fresh = client_.refresh(refreshToken, scope_);
    } catch (const TokenError& error) {
        if (error.code() != "invalid_grant")
            throw;
        throw StoreError("The OAuth sign-in of user '" + user_ + "' has expired or was revoked at " +
                         client_.tokenUrl() + " (invalid_grant" +
                         (error.description().empty() ? "" : ": " + error.description()) +
                         "); run `mailstore login`");
    }
    if (!fresh.refreshToken.empty() && fresh.refreshToken != refreshToken)
        file_.save(fresh.refreshToken); // before use: the old one may already be void
    current_ = std::move(fresh);
    return current_->accessToken;
}

void OAuthSignIn::signIn(SaslSession& session) {
    const std::lock_guard lock(mutex_);
    const std::string mechanism = session.offers("OAUTHBEARER") ? "OAUTHBEARER"
                                  : session.offers("XOAUTH2")   ? "XOAUTH2"
                                                                : "";
    if (mechanism.empty())
        throw StoreError("The IMAP server " + session.serverName() +
                         " offers neither OAUTHBEARER nor XOAUTH2, so user '" + user_ +
                         "' cannot sign in with OAuth tokens there");
    // After a failed OAUTHBEARER the server waits for a dummy response (a single ^A).
    const std::string onChallenge = mechanism == "OAUTHBEARER" ? "AQ==" : "";
    SaslSession::Outcome outcome;
    for (const bool refresh : {false, true}) {
        outcome = session.authenticate(
            mechanism, InitialResponse(mechanism, user_, session.serverName(), accessToken(refresh)),
            onChallenge);
        if (outcome.accepted)
            return;
    }
    throw StoreError("The IMAP server " + session.serverName() + " refused the OAuth sign-in (" + mechanism +
                     ") of user '" + user_ + "': " + outcome.words +
                     (outcome.challenge.empty() ? "" : "; it said " + Challenge(outcome.challenge)));
}

} // namespace quillo::mailstore::oauth
