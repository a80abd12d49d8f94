#pragma once

#include <string>
#include <string_view>

namespace quillo::mailstore {

// What a credential source may ask of a connected session that is not yet signed in.
class SaslSession {
public:
    struct Outcome {
        bool accepted = false;
        std::string words;     // the server's text on the tagged reply
        std::string challenge; // base64 the server sent before refusing (a JSON error for OAuth)
    };

    virtual ~SaslSession() = default;
    // "host:port", as errors name the server.
    virtual std::string serverName() const = 0;
    virtual bool offers(std::string_view mechanism) = 0;
    // LOGIN; throws StoreError with the server's words when refused.
    virtual void login(const std::string& user, const std::string& password) = 0;
    // AUTHENTICATE with an initial response (base64); a challenge is answered with `onChallenge`
    // (base64, may be empty). Throws only when the connection fails, not when refused.
    virtual Outcome authenticate(std::string_view mechanism, const std::string& initialResponse,
                                 std::string_view onChallenge) = 0;
};

// How the connection signs in: a password file, or OAuth tokens. The connection does not know
// which; each source throws StoreError naming the server and the user when it cannot.
class SignIn {
public:
    virtual ~SignIn() = default;
    virtual void signIn(SaslSession& session) = 0;
};

} // namespace quillo::mailstore
