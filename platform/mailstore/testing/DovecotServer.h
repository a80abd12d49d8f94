#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillo::mailstore::testing {

struct DovecotOptions {
    // Set: the server also takes OAuth tokens (`oauthMechanisms`), checking them at this RFC 7662
    // introspection endpoint (a local token server); the user is the one the token names.
    std::string oauthIntrospectionUrl;
    std::string oauthMechanisms = "xoauth2 oauthbearer";
};

// A private Dovecot for tests: its own configuration in a temp folder, listening on free ports
// of 127.0.0.1 (IMAP, and IMAP over TLS with a self-signed certificate for 127.0.0.1 and
// localhost), accepting any user name with Password, each user's Maildir in mailFolder(user).
// The server refuses to run mail processes as root, so when the tests run as root the mail user
// is "nobody" and the fixture hands it the folders it serves.
class DovecotServer {
public:
    static constexpr const char* Password = "Geheim-7Qx!";
    using Options = DovecotOptions;

    // The one server of this test binary, started at first use, stopped when the binary ends.
    static DovecotServer& Shared();

    explicit DovecotServer(Options options = {});
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Both return once the server greets, or throw when it does not within a bound. A start whose
    // ports were taken meanwhile tries fresh ones, so port() and url() may change.
    void start();
    void stop();

    // The plain port listens on this loopback address, where the server offers no STARTTLS, so
    // that a client may stay in plain text there.
    static constexpr const char* PlainAddress = "127.0.0.2";
    std::uint16_t port() const { return port_; }
    std::string url() const { return std::string("imap://") + PlainAddress + ":" + std::to_string(port_); }
    // A plain port of 127.0.0.1 that offers STARTTLS.
    std::string startTlsUrl() const { return "imap://127.0.0.1:" + std::to_string(startTlsPort_); }
    std::uint16_t tlsPort() const { return tlsPort_; }
    // The server's self-signed certificate (PEM), which is its own certificate authority; made
    // once per build.
    std::filesystem::path certificate() const { return QUILLO_TEST_TLS_DIR "/cert.pem"; }
    // The Maildir++ tree the server keeps for `user`; made and handed to the mail user if new.
    std::filesystem::path mailFolder(const std::string& user) const;
    // Makes every file below `tree` the mail user's, so that the server can read and change it.
    void handOver(const std::filesystem::path& tree) const;
    // Delivers a message file into a user's mailbox through the server's delivery agent.
    void deliverWithLda(const std::string& user, const std::string& mailbox,
                        const std::filesystem::path& file) const;
    std::string log() const;
    // Runs the server's administration tool on its configuration, e.g. {"mailbox", "update",
    // "--uid-validity", "7", "-u", user, "INBOX"}; throws when it fails.
    void doveadm(const std::vector<std::string>& arguments) const;

    // Writes `password` into a new private file (mode 0600), as an administrator would.
    static void WritePasswordFile(const std::filesystem::path& file, const std::string& password);

private:
    void writeConfiguration() const;
    void startOnce();
    // A separate snippet, included at the end of the main configuration.
    void writeOAuthConfiguration() const;
    bool greets() const;

    Options options_;
    std::filesystem::path dir_;
    std::uint16_t port_ = 0;
    std::uint16_t tlsPort_ = 0;
    std::uint16_t startTlsPort_ = 0;
    pid_t pid_ = -1;
    uid_t mailUid_;
    gid_t mailGid_;
};

} // namespace quillo::mailstore::testing
