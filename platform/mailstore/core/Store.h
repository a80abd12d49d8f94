#pragma once

#include "StoreLocation.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::mailstore {

namespace fs = std::filesystem;

struct ServerVersion {
    int major = 8;
    int minor = 0;
    std::string text = "8.00";
};

// An OAuth 2.0 client that signs the IMAP user in instead of a password. The refresh token stays
// in its own file beside the settings, never in them.
struct OAuthSettings {
    std::string clientId;
    fs::path clientSecretFile; // empty: a public client
    std::string deviceUrl;     // set: the device authorization grant; else a browser with PKCE
    std::string authUrl;
    std::string tokenUrl;
    std::string scope;

    bool operator==(const OAuthSettings&) const = default;
};

// The IMAP mailbox a store stands for; the password stays in its own file.
struct ImapSettings {
    std::string url; // imaps://host[:port] or imap://host[:port]
    std::string user;
    fs::path passwordFile; // empty when `oauth` signs in
    std::optional<OAuthSettings> oauth;
    fs::path caFile; // empty: the system's trust store (for the token server too)
    // A larger mail stays where it is, named on standard error (IMAP sizes end below 4 GiB).
    std::uint32_t maxMailBytes = 1u << 30;
    // Seconds a command may go without a byte from the server.
    int timeoutSeconds = 60;
};

struct StoreSettings {
    ServerVersion version;
    // Made at `init`, so that no two stores name their mails alike; empty in stores made before.
    std::string id;
    std::optional<ImapSettings> imap; // nothing: the Maildir++ tree at the root
};

// The store's root folder: its settings file, the programs' code folder and the attachment
// files. The archives lie in the backend the settings name (the Maildir++ tree at the root, or
// an IMAP mailbox). The store exists once its settings file does; `init` makes it.
class Store {
public:
    static constexpr const char* SettingsFileName = StoreSettingsFileName;
    static constexpr const char* FilesAreaName = "quillo-files";
    static constexpr const char* RefreshTokenFileName = "quillo-oauth-refresh-token";

    explicit Store(fs::path root);

    // DAVID_ROOT, else $XDG_DATA_HOME/quillo/david, else ~/.local/share/quillo/david.
    static fs::path RootFromEnvironment();

    const fs::path& root() const { return root_; }
    bool exists() const;
    // Throws StoreMissing, the error a caller shows when there is no store.
    void requireExisting() const;
    // Makes the root folder, its settings file and files area; `imap` names the mailbox, nothing
    // the Maildir++ tree at the root (which its backend makes). An existing store is kept as it
    // is, but never turned into one of another backend.
    void init(const std::optional<ImapSettings>& imap = std::nullopt) const;
    // Throws the error `init` gives when the store exists and keeps its archives elsewhere.
    void requireInitAllowed(const std::optional<ImapSettings>& imap) const;
    StoreSettings settings() const;
    ServerVersion version() const { return settings().version; }

    // Private folder (mode 0700) below which attachment files are materialised.
    fs::path filesArea() const { return root_ / FilesAreaName; }
    // Where an OAuth store keeps its refresh token (mode 0600).
    fs::path refreshTokenFile() const { return root_ / RefreshTokenFileName; }

private:
    fs::path root_;
};

} // namespace quillo::mailstore
