#pragma once

#include "SignIn.h"

typedef struct mailimap mailimap;

namespace quillo::mailstore {

// Whether the session holds the server's capabilities: listed on request, or sent along with the
// greeting or a logon's answer.
bool KnowsCapabilities(const mailimap* imap);
// Drops them, as a logon or TLS changes what the server offers.
void ForgetCapabilities(mailimap* imap);

// The sign-in steps over a connected libetpan session. AUTHENTICATE goes out as one line with
// its initial response, so a refusal's challenge (the server's JSON error) can be read back.
class ImapSaslSession : public SaslSession {
public:
    ImapSaslSession(mailimap* imap, std::string serverName);

    std::string serverName() const override { return serverName_; }
    bool offers(std::string_view mechanism) override;
    void login(const std::string& user, const std::string& password) override;
    Outcome authenticate(std::string_view mechanism, const std::string& initialResponse,
                         std::string_view onChallenge) override;

private:
    // Sends `line` and CR LF without letting it reach libetpan's protocol logger.
    void sendPrivately(const std::string& line);
    std::string readLine();

    mailimap* imap_;
    std::string serverName_;
};

} // namespace quillo::mailstore
