#pragma once

#include <QJsonObject>

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace quillo::mailstore::testing {

// A local OAuth 2.0 token server for tests (token_server.py beside this file) on a free port of
// 127.0.0.1: device codes, tokens, the browser's authorization and token introspection, answered
// in the providers' shapes. The test plays the user and the provider through its controls.
class TokenServer {
public:
    TokenServer();
    ~TokenServer();
    TokenServer(const TokenServer&) = delete;
    TokenServer& operator=(const TokenServer&) = delete;

    // "http://127.0.0.1:<port>" + path
    std::string url(const std::string& path) const;
    // Changes a setting (access_lifetime, rotate, interval, slow_down, expire_device, user) or
    // revokes (revoke_refresh, invalidate_access).
    void control(const std::string& key, const std::string& value = "true") const;
    // The user approves (or declines) the device sign-in with `userCode`.
    void approveDevice(const std::string& userCode, bool approve = true) const;
    // The browser without a way back: opens the authorization address and gives the address it
    // is sent back to, for the user to paste.
    std::string authorize(const std::string& address) const;
    // The browser on the same machine: opens the address and follows it back; gives the page.
    std::string browse(const std::string& address) const;
    // Counters (refreshes, device_polls, introspections) and every token issued (issued_access,
    // issued_refresh).
    QJsonObject state() const;

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace quillo::mailstore::testing
