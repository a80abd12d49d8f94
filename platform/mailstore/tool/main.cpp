// mailstore: make, fill and list the mail store at DAVID_ROOT.

#include "Commands.h"
#include "OAuthAccount.h"
#include "Store.h"
#include "StoreError.h"
#include "quillo/OutsideText.h"
#include "quillo/stop_request.h"

#include <charconv>
#include <csignal>
#include <iostream>
#include <unistd.h>

using namespace quillo::mailstore;

namespace {

constexpr const char* Usage =
    "usage: mailstore init\n"
    "       mailstore init --imap URL --user NAME --password-file FILE [--ca-file FILE]\n"
    "                                           (URL: imaps://host[:port] or imap://host[:port])\n"
    "       mailstore init --imap URL --user NAME --oauth microsoft --client-id ID [--tenant T]\n"
    "       mailstore init --imap URL --user NAME --oauth google --client-id ID --client-secret-file FILE\n"
    "       mailstore init --imap URL --user NAME --client-id ID [--client-secret-file FILE]\n"
    "                      --oauth-token-url URL (--oauth-device-url URL | --oauth-auth-url URL)\n"
    "                      --oauth-scope SCOPE [--ca-file FILE]\n"
    "       mailstore login                     (signs an OAuth store in anew)\n"
    "       mailstore mkarchive NAME            (NAME or NAME/SUB)\n"
    "       mailstore deliver [--kind N] ARCHIVE FILE.eml...\n"
    "       mailstore ls [ARCHIVE]\n"
    "The store is the folder named by DAVID_ROOT.\n";

constexpr const char* ComponentLibraryName = "libquillo_davidstore.so";

// The component library is installed beside this program.
fs::path ComponentLibrary() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw StoreError("Cannot find the folder of the mailstore program: " + error.message());
    return self.parent_path() / ComponentLibraryName;
}

// A sign-in waits for a person and a token server: SIGINT and SIGTERM end those waits, so the
// command ends through its own error path (nothing half-made is left) instead of being killed.
// Without SA_RESTART, so that reading a pasted line gives way too.
void StopWaitsOnSignals() {
    struct sigaction action {};
    action.sa_handler = [](int) { qc_request_stop(); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int ParseKind(const std::string& text) {
    int kind = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kind);
    if (error != std::errc{} || end != text.data() + text.size())
        throw StoreError("--kind needs a whole number, not '" + text + "'");
    return kind;
}

// The options after "init --imap URL"; the password and tokens stay in their files.
ImapSettings ParseImapInit(const std::vector<std::string>& args) {
    ImapSettings imap;
    imap.url = args.at(2);
    std::string provider, tenant;
    OAuthSettings oauth;
    for (std::size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw StoreError(args[i] + " needs a value\n" + Usage);
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        if (option == "--user")
            imap.user = value;
        else if (option == "--password-file")
            imap.passwordFile = fs::absolute(value);
        else if (option == "--ca-file")
            imap.caFile = fs::absolute(value);
        else if (option == "--oauth")
            provider = value;
        else if (option == "--tenant")
            tenant = value;
        else if (option == "--client-id")
            oauth.clientId = value;
        else if (option == "--client-secret-file")
            oauth.clientSecretFile = fs::absolute(value);
        else if (option == "--oauth-device-url")
            oauth.deviceUrl = value;
        else if (option == "--oauth-auth-url")
            oauth.authUrl = value;
        else if (option == "--oauth-token-url")
            oauth.tokenUrl = value;
        else if (option == "--oauth-scope")
            oauth.scope = value;
        else
            throw StoreError("Unknown option '" + option + "'\n" + Usage);
    }
    if (imap.user.empty())
        throw StoreError(std::string("init --imap needs --user\n") + Usage);
    if (!tenant.empty() && provider != "microsoft")
        throw StoreError("--tenant belongs to --oauth microsoft");
    if (!provider.empty() && oauth.clientId.empty())
        throw StoreError("--oauth " + provider + " needs --client-id (the application's id at the provider)");
    if (provider == "microsoft")
        oauth = oauth::MicrosoftSettings(oauth.clientId, tenant);
    else if (provider == "google")
        oauth = oauth::GoogleSettings(oauth.clientId, oauth.clientSecretFile);
    else if (!provider.empty())
        throw StoreError("--oauth takes microsoft or google, not '" + provider +
                         "'; other providers: --oauth-token-url");
    const bool withOAuth = !oauth.clientId.empty() || !oauth.tokenUrl.empty();
    if (withOAuth == !imap.passwordFile.empty())
        throw StoreError(
            std::string("init --imap needs either --password-file or OAuth (--oauth or --oauth-token-url) "
                        "with --client-id\n") +
            Usage);
    if (withOAuth) {
        if (oauth.clientId.empty() || oauth.tokenUrl.empty() || oauth.scope.empty() ||
            oauth.deviceUrl.empty() == oauth.authUrl.empty())
            throw StoreError(
                std::string("OAuth needs --client-id, --oauth-token-url, --oauth-scope and one of "
                            "--oauth-device-url or --oauth-auth-url\n") +
                Usage);
        if (provider == "google" && oauth.clientSecretFile.empty())
            throw StoreError(
                "--oauth google needs --client-secret-file (the secret of the Desktop app client)");
        imap.oauth = std::move(oauth);
    }
    return imap;
}

int Run(const std::vector<std::string>& args) {
    const std::string command = args.empty() ? "" : args[0];
    const Store store(Store::RootFromEnvironment());
    if (command == "init" || command == "login")
        StopWaitsOnSignals();
    if (command == "init" && args.size() == 1) {
        InitStore(store, std::nullopt, ComponentLibrary(), STDIN_FILENO, std::cout);
    } else if (command == "init" && args.size() >= 3 && args[1] == "--imap") {
        InitStore(store, ParseImapInit(args), ComponentLibrary(), STDIN_FILENO, std::cout);
    } else if (command == "login" && args.size() == 1) {
        Login(store, STDIN_FILENO, std::cout);
    } else if (command == "mkarchive" && args.size() == 2) {
        MakeArchive(store, args[1]);
    } else if (command == "deliver" && args.size() >= 3) {
        const bool withKind = args[1] == "--kind";
        if (withKind && args.size() < 5)
            throw StoreError(std::string("deliver --kind needs a kind, an archive and a file\n") + Usage);
        const std::size_t first = withKind ? 3 : 1;
        const std::vector<fs::path> files(args.begin() + static_cast<long>(first) + 1, args.end());
        DeliverFiles(store, args[first], withKind ? ParseKind(args[2]) : 2, files);
    } else if (command == "ls" && args.size() == 1) {
        ListArchives(store, std::cout);
    } else if (command == "ls" && args.size() == 2) {
        ListEntries(store, args[1], std::cout);
    } else {
        std::cerr << Usage;
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        // The words may be a server's; the usage's own lines stay lines.
        std::cerr << "mailstore: " << quillo::EscapeOutsideText(e.what(), quillo::LineBreaks::Keep) << '\n';
        return 1;
    }
}
