/*
 * Writes a mail store's settings file and reads it back. The file holds key=value lines and #
 * comments: init fills it once with the default version, a fresh id and the optional IMAP account.
 * settings parses the whole file again on each call and caches nothing, so an edit by hand counts
 * from the next call on. The check for an existing store compares the account asked for with the
 * one parsed from the file.
 */
#include "Store.h"

#include "FileIo.h"
#include "StoreError.h"
#include "StoreLocation.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

// The same values as ServerVersion's defaults, so a file that lacks these lines reads alike.
constexpr std::string_view DefaultSettings = "# Quillo mail store: the David server version it reports.\n"
                                             "ServerMajorVersion=8\n"
                                             "ServerMinorVersion=0\n"
                                             "ServerVersionText=8.00\n";

// A value spans one line, or it would read back as another setting.
std::string Setting(const char* key, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos)
        throw StoreError(std::string("The store setting ") + key + " cannot hold a line break");
    return std::string(key) + "=" + value + "\n";
}

// An empty value gets no line at all; on reading, the field then keeps its empty default.
std::string OptionalSetting(const char* key, const std::string& value) {
    return value.empty() ? std::string() : Setting(key, value);
}

std::string OAuthSettingsText(const OAuthSettings& oauth) {
    return "# It signs in with OAuth 2.0; the refresh token is in its own file.\n" +
           Setting("ImapOAuthClientId", oauth.clientId) +
           OptionalSetting("ImapOAuthClientSecretFile", oauth.clientSecretFile.string()) +
           OptionalSetting("ImapOAuthDeviceUrl", oauth.deviceUrl) +
           OptionalSetting("ImapOAuthAuthUrl", oauth.authUrl) + Setting("ImapOAuthTokenUrl", oauth.tokenUrl) +
           Setting("ImapOAuthScope", oauth.scope);
}

// The size limit and the timeout are not written here, so a new store runs with the defaults of
// ImapSettings until someone adds their lines.
std::string ImapSettingsText(const ImapSettings& imap) {
    return "# The archives are the mailboxes of this IMAP account; the password is in its own file.\n" +
           Setting("ImapUrl", imap.url) + Setting("ImapUser", imap.user) +
           OptionalSetting("ImapPasswordFile", imap.passwordFile.string()) +
           OptionalSetting("ImapCaFile", imap.caFile.string()) +
           (imap.oauth ? OAuthSettingsText(*imap.oauth) : std::string());
}

// Two absent accounts are the same, one absent and one present are not. maxMailBytes and
// timeoutSeconds are left out, as they do not change where the archives lie: a store with an
// edited timeout still matches.
bool SameImap(const std::optional<ImapSettings>& a, const std::optional<ImapSettings>& b) {
    if (!a || !b)
        return !a && !b;
    return a->url == b->url && a->user == b->user && a->passwordFile == b->passwordFile &&
           a->caFile == b->caFile && a->oauth == b->oauth;
}

// Stripping '\r' lets a file with CRLF line ends read like one with plain line feeds. Text of
// blanks alone gives an empty view.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The whole value must be a number that fits the type: "8x" parses as 8 but stops before the x, so
// it is refused, as is an empty value.
template <typename Number = int> Number ParseNumber(std::string_view value, const fs::path& file, int line) {
    Number number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc{} || end != value.data() + value.size())
        throw StoreError("Line " + std::to_string(line) + " of '" + file.string() + "': '" +
                         std::string(value) + "' is not a whole number");
    return number;
}

std::string NewStoreId() {
    unsigned char random[16];
    // getrandom may be interrupted or give fewer bytes than asked, so each round continues behind
    // those already drawn.
    for (std::size_t got = 0; got < sizeof random;) {
        const ssize_t more = getrandom(random + got, sizeof random - got, 0);
        if (more < 0 && errno == EINTR)
            continue;
        if (more < 0)
            ThrowSystemError("Cannot draw random bytes for the store's id from", "getrandom", errno);
        got += static_cast<std::size_t>(more);
    }
    static const char* const hex = "0123456789abcdef";
    std::string id;
    // High half first: the byte 0xA7 becomes "a7", and 16 bytes make an id of 32 characters.
    for (const unsigned char byte : random) {
        id += hex[byte >> 4];
        id += hex[byte & 0xF];
    }
    return id;
}

} // namespace

Store::Store(fs::path root) : root_(std::move(root)) {}

fs::path Store::RootFromEnvironment() {
    fs::path root = StoreRootFromEnvironment();
    if (root.empty())
        throw StoreError("Neither DAVID_ROOT nor HOME is set, so the mail store cannot be found");
    return root;
}

bool Store::exists() const {
    return StoreExistsAt(root_);
}

void Store::requireExisting() const {
    if (!exists())
        throw StoreMissing(NoStoreLine(root_));
}

void Store::requireInitAllowed(const std::optional<ImapSettings>& imap) const {
    // idempotent: a version an administrator set stays, but the archives never change place
    if (exists() && !SameImap(settings().imap, imap))
        throw StoreError("The mail store at '" + root_.string() +
                         "' already keeps its archives elsewhere; remove its " + SettingsFileName +
                         " to make it anew");
}

void Store::init(const std::optional<ImapSettings>& imap) const {
    // Comes before the early return, so that asking for another mailbox fails aloud instead of
    // being passed over.
    requireInitAllowed(imap);
    if (exists())
        return;
    std::error_code error;
    fs::create_directories(root_, error);
    if (error)
        ThrowSystemError("Cannot create the store folder", root_.string(), error.value());
    // The folders are made before the settings file, whose presence marks the store as made: a
    // failure up to here leaves init free to run again.
    MakeDirectory(filesArea(), 0700);
    const fs::path file = root_ / SettingsFileName;
    const std::string text =
        std::string(DefaultSettings) + "# Sets this store's mails apart from those of every other store.\n" +
        Setting("StoreId", NewStoreId()) + (imap ? ImapSettingsText(*imap) : std::string());
    // With O_EXCL, the later of two simultaneous calls fails here instead of overwriting the first
    // one's StoreId.
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowSystemError("Cannot create", file.string(), errno);
    // Closes the descriptor even when WriteAll throws.
    UniqueFd owned(fd);
    WriteAll(fd, text.data(), text.size(), file.string());
}

StoreSettings Store::settings() const {
    const fs::path file = root_ / SettingsFileName;
    const std::string text = ReadWholeFile(file);
    StoreSettings settings;
    ImapSettings imap;
    OAuthSettings oauth;
    int lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a line feed ends at the text's end: for a text of just
        // "ServerMajorVersion=8", end is 20 and start becomes 21, which ends the loop.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = Trim(std::string_view(text).substr(start, end - start));
        start = end + 1;
        // Skipped lines count too, so an error names the line an editor shows.
        ++lineNumber;
        // Only the first '=' separates, so a value may contain more of them.
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        // Unknown keys are passed over, and of a repeated key the last line wins.
        if (key == "ServerMajorVersion")
            settings.version.major = ParseNumber(value, file, lineNumber);
        else if (key == "ServerMinorVersion")
            settings.version.minor = ParseNumber(value, file, lineNumber);
        else if (key == "ServerVersionText")
            settings.version.text = value;
        else if (key == "StoreId")
            settings.id = value;
        else if (key == "ImapUrl")
            imap.url = value;
        else if (key == "ImapUser")
            imap.user = value;
        else if (key == "ImapPasswordFile")
            imap.passwordFile = std::string(value);
        else if (key == "ImapCaFile")
            imap.caFile = std::string(value);
        else if (key == "ImapOAuthClientId")
            oauth.clientId = value;
        else if (key == "ImapOAuthClientSecretFile")
            oauth.clientSecretFile = std::string(value);
        else if (key == "ImapOAuthDeviceUrl")
            oauth.deviceUrl = value;
        else if (key == "ImapOAuthAuthUrl")
            oauth.authUrl = value;
        else if (key == "ImapOAuthTokenUrl")
            oauth.tokenUrl = value;
        else if (key == "ImapOAuthScope")
            oauth.scope = value;
        else if (key == "ImapMaxMailBytes")
            imap.maxMailBytes = ParseNumber<std::uint32_t>(value, file, lineNumber);
        else if (key == "ImapTimeoutSeconds")
            imap.timeoutSeconds = std::max(1, ParseNumber(value, file, lineNumber));
    }
    // OAuth counts only with a client id. It has to move into imap before imap itself moves on
    // below.
    if (!oauth.clientId.empty())
        imap.oauth = std::move(oauth);
    // Without ImapUrl the other IMAP lines have no effect, and the store reads as a Maildir++ one.
    if (!imap.url.empty())
        settings.imap = std::move(imap);
    return settings;
}

} // namespace quillo::mailstore
