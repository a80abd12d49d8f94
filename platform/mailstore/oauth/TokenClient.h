#pragma once

#include "Clock.h"
#include "HttpClient.h"
#include "ServerReply.h"

#include <string>

namespace quillo::mailstore::oauth {

struct Tokens {
    std::string accessToken;
    std::string refreshToken; // empty when the server kept the one it had issued
    Clock::TimePoint expiresAt;
};

// The token endpoint of one client (id, and secret for a confidential one). Answers are read as
// JSON; no token ever appears in an error.
class TokenClient {
public:
    TokenClient(HttpClient http, Clock& clock, std::string tokenUrl, std::string clientId,
                std::string clientSecret);

    // Posts a grant (grant_type and its fields) and reads the tokens; throws TokenError on a refusal.
    Tokens request(FormFields grant) const;
    Tokens refresh(const std::string& refreshToken, const std::string& scope) const;

    const HttpClient& http() const { return http_; }
    const std::string& clientId() const { return clientId_; }
    const std::string& tokenUrl() const { return tokenUrl_; }

private:
    HttpClient http_;
    Clock& clock_;
    std::string tokenUrl_;
    std::string clientId_;
    std::string clientSecret_;
};

} // namespace quillo::mailstore::oauth
