#pragma once

#include "HttpClient.h"
#include "StoreError.h"

#include <QJsonObject>

#include <string>

namespace quillo::mailstore::oauth {

// The token server's refusal, with its error code ("invalid_grant", "authorization_pending", ...).
class TokenError : public StoreError {
public:
    TokenError(std::string code, std::string description, const std::string& message)
        : StoreError(message), code_(std::move(code)), description_(std::move(description)) {}
    const std::string& code() const { return code_; }
    const std::string& description() const { return description_; }

private:
    std::string code_;
    std::string description_;
};

// The JSON object of a token server's answer to `what`; throws TokenError when the answer is an
// error or not a JSON object.
QJsonObject ReadServerReply(const HttpReply& reply, const std::string& url, const std::string& what);

std::string JsonText(const QJsonObject& object, const char* key);
// A whole number, also when sent as a string ("3599"), as some servers do; else `fallback`.
long long JsonNumber(const QJsonObject& object, const char* key, long long fallback);

} // namespace quillo::mailstore::oauth
