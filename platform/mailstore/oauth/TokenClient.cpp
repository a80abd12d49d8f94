/*
 * Posts grants to one token endpoint and turns the answers into Tokens. A refresh is an ordinary
 * grant that goes through request(), which adds the client's own fields, so callers pass only what
 * belongs to the grant.
 */
#include "TokenClient.h"

#include "CoreDumps.h"

namespace quillo::mailstore::oauth {

TokenClient::TokenClient(HttpClient http, Clock& clock, std::string tokenUrl, std::string clientId,
                         std::string clientSecret)
    : http_(std::move(http)), clock_(clock), tokenUrl_(std::move(tokenUrl)), clientId_(std::move(clientId)),
      clientSecret_(std::move(clientSecret)) {
    KeepSecretsOutOfCoreDumps(); // the tokens it receives
}

Tokens TokenClient::request(FormFields grant) const {
    grant.emplace_back("client_id", clientId_);
    // A client without a secret sends no such field, rather than an empty one.
    if (!clientSecret_.empty())
        grant.emplace_back("client_secret", clientSecret_);
    // With a request sent at 12:00:00, an answer at 12:00:20 and a lifetime of 3600 seconds, the
    // token expires at 13:00:00.
    const auto sent = clock_.now();
    const QJsonObject answer =
        ReadServerReply(http_.postForm(tokenUrl_, grant), tokenUrl_, "the token request");
    Tokens tokens;
    tokens.accessToken = JsonText(answer, "access_token");
    tokens.refreshToken = JsonText(answer, "refresh_token");
    // Counted from the request, so a slow answer never makes a token look younger than it is.
    tokens.expiresAt = sent + std::chrono::seconds(JsonNumber(answer, "expires_in", 3600));
    if (tokens.accessToken.empty())
        throw TokenError(
            "", "", "The token server " + tokenUrl_ + " answered the token request without an access token");
    return tokens;
}

Tokens TokenClient::refresh(const std::string& refreshToken, const std::string& scope) const {
    FormFields grant{{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}};
    // A refresh without a scope asks for the scope granted before.
    if (!scope.empty())
        grant.emplace_back("scope", scope);
    return request(std::move(grant));
}

} // namespace quillo::mailstore::oauth
