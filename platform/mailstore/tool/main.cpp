// mailstore: make, fill and list the mail store at DAVID_ROOT.

#include "Commands.h"
#include "OAuthAccount.h"
#include "Store.h"
#include "StoreError.h"
#include "StoreLocation.h"
#include "quillo/OutsideText.h"
#include "quillo/stop_request.h"

#include <charconv>
#include <csignal>
#include <iostream>
#include <unistd.h>

using namespace quillo::mailstore;

namespace {

// A fault of the set-up that a restart cannot mend.
struct StoreFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Printed by --help, printed to stderr when no command form matches, and appended to several
// StoreError messages; main keeps line breaks when it prints those, so the text stays readable.
constexpr const char* Usage =
    "usage: mailstore init\n"
    "       mailstore init --imap URL --user NAME --password-file FILE [--ca-file FILE]\n"
    "       mailstore init --imap URL --user NAME --oauth microsoft --client-id ID [--tenant T]\n"
    "       mailstore init --imap URL --user NAME --oauth google --client-id ID --client-secret-file FILE\n"
    "       mailstore init --imap URL --user NAME --client-id ID [--client-secret-file FILE]\n"
    "                      --oauth-token-url URL (--oauth-device-url URL | --oauth-auth-url URL)\n"
    "                      --oauth-scope SCOPE [--ca-file FILE]\n"
    "       mailstore login\n"
    "       mailstore mkarchive NAME\n"
    "       mailstore deliver [--kind N] ARCHIVE FILE.eml...\n"
    "       mailstore ls [--ids] [ARCHIVE]\n"
    "       mailstore mv SOURCE TARGET (--all | ID...)\n"
    "       mailstore --help | --version\n";

// Follows Usage in the --help output only. The default kind named here is the literal 2 in Run, so
// the two have to change together.
constexpr const char* Help =
    "The store is the folder named by DAVID_ROOT (default $XDG_DATA_HOME/quillo/david).\n"
    "\n"
    "Commands:\n"
    "  init       make the store and register its component (a Maildir++ tree, or with --imap\n"
    "             the mailboxes of an IMAP account); an existing store is kept\n"
    "  login      sign an OAuth store in anew (a revoked or expired refresh token)\n"
    "  mkarchive  make an archive, or a sub-archive as NAME/SUB\n"
    "  deliver    put mails into an archive, as a mail server would\n"
    "  ls         list the archives, or the entries of one: kind, subject, attachment names\n"
    "  mv         move mails into another archive, e.g. from Eingang/Fehler back to Eingang once\n"
    "             the cause of their failure is fixed: the next pass hands them over again\n"
    "\n"
    "Options:\n"
    "  --imap URL                  imaps://host[:port] (TLS) or imap://host[:port] (STARTTLS)\n"
    "  --user NAME                 the IMAP user\n"
    "  --password-file FILE        the IMAP password, in a file only its user can read\n"
    "  --ca-file FILE              trust this certificate authority instead of the system's\n"
    "  --oauth microsoft|google    sign in with OAuth 2.0 at that provider\n"
    "  --client-id ID              the application's id at the provider\n"
    "  --tenant T                  the Microsoft tenant (default: common)\n"
    "  --client-secret-file FILE   the application's secret, for Google and other providers\n"
    "  --oauth-token-url URL       another provider's token endpoint\n"
    "  --oauth-device-url URL      its device authorization endpoint\n"
    "  --oauth-auth-url URL        or its browser authorization endpoint (with PKCE)\n"
    "  --oauth-scope SCOPE         the scope that grants IMAP access\n"
    "  --kind N                    deliver entries of kind N (default 2, a mail)\n"
    "  --ids                       ls: start each entry's line with its id, for mv\n"
    "  --all                       mv: every mail of SOURCE\n"
    "  --help                      print this help\n"
    "  --version                   print the version\n"
    "\n"
    "Exit status:\n"
    "  0   done\n"
    "  1   failed; the message says what and where (a failed deliver delivers nothing)\n"
    "  2   a usage error\n"
    "  78  no mail store yet (run `mailstore init`), or root on another user's store\n";

// Joined to the program's own folder by ComponentLibrary and passed to InitStore for registration.
constexpr const char* ComponentLibraryName = "libquillo_davidstore.so";

// The component library is installed beside this program.
fs::path ComponentLibrary() {
    // /proc/self/exe is the kernel's link to the running binary, so the result depends neither on
    // argv[0] nor on the current folder. If the program was started through a symlink, this is the
    // folder of the real file.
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
    // Value-initialised, so sa_flags is 0 and a blocking read returns with EINTR. The handler only
    // records the request; unwinding then happens in normal code, which is what lets
    // InitRollback's destructor run.
    struct sigaction action {};
    action.sa_handler = [](int) { qc_request_stop(); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Reads the whole text as a decimal int. An empty text, a leading plus or space, and a number too
// large for int are refused; a leading minus is accepted.
int ParseKind(const std::string& text) {
    int kind = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kind);
    // from_chars stops at the first character it cannot use and still reports success, so "2x" is
    // caught only by comparing `end` with the end of the text.
    if (error != std::errc{} || end != text.data() + text.size())
        throw StoreError("--kind needs a whole number, not '" + text + "'");
    return kind;
}

// The options after "init --imap URL"; the password and tokens stay in their files.
ImapSettings ParseImapInit(const std::vector<std::string>& args) {
    // Collects the options first and judges the combination afterwards, so their order on the
    // command line does not matter. The caller has made sure that args[2] exists.
    ImapSettings imap;
    imap.url = args.at(2);
    std::string provider, tenant;
    OAuthSettings oauth;
    // Options come in name and value pairs from index 3. For "init --imap URL --user ann" there
    // are five arguments: i is 3, the value is at 4, and the loop ends at 5. When an option is
    // repeated, the last value wins.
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
    // Checked before the presets below, where only the Microsoft one takes a tenant; otherwise the
    // option would be dropped without a word.
    if (!tenant.empty() && provider != "microsoft")
        throw StoreError("--tenant belongs to --oauth microsoft");
    if (!provider.empty() && oauth.clientId.empty())
        throw StoreError("--oauth " + provider + " needs --client-id (the application's id at the provider)");
    // A preset replaces the whole struct, so only the values passed to it carry over from the
    // command line. Endpoint and scope options given along with --oauth are therefore overwritten
    // by the provider's own.
    if (provider == "microsoft")
        oauth = oauth::MicrosoftSettings(oauth.clientId, tenant);
    else if (provider == "google")
        oauth = oauth::GoogleSettings(oauth.clientId, oauth.clientSecretFile);
    else if (!provider.empty())
        throw StoreError("--oauth takes microsoft or google, not '" + provider +
                         "'; other providers: --oauth-token-url");
    // The presets have been applied by now, so this covers a named provider as well as endpoints
    // given by hand.
    const bool withOAuth = !oauth.clientId.empty() || !oauth.tokenUrl.empty();
    // True when both ways of signing in were given or neither was: with OAuth and a password file
    // both sides are true, with neither both are false. Exactly one passes.
    if (withOAuth == !imap.passwordFile.empty())
        throw StoreError(
            std::string("init --imap needs either --password-file or OAuth (--oauth or --oauth-token-url) "
                        "with --client-id\n") +
            Usage);
    if (withOAuth) {
        // Comparing the two empty() results refuses both none and two of the authorization
        // endpoints, since the sign-in needs exactly one. The test runs on preset settings too.
        if (oauth.clientId.empty() || oauth.tokenUrl.empty() || oauth.scope.empty() ||
            oauth.deviceUrl.empty() == oauth.authUrl.empty())
            throw StoreError(
                std::string("OAuth needs --client-id, --oauth-token-url, --oauth-scope and one of "
                            "--oauth-device-url or --oauth-auth-url\n") +
                Usage);
        // Only Google insists on the secret file; for a provider given by its URLs it stays
        // optional.
        if (provider == "google" && oauth.clientSecretFile.empty())
            throw StoreError(
                "--oauth google needs --client-secret-file (the secret of the Desktop app client)");
        // Set only for OAuth. InitStore and Login test this optional to decide whether an
        // interactive sign-in applies, so a password account must leave it empty.
        imap.oauth = std::move(oauth);
    }
    return imap;
}

// Root may deliver into another user's Maildir store (the files become the owner's); anything
// else would leave root's files in the store, or read the owner's password as root.
void RefuseRootOnOthersStore(const Store& store, const std::string& command, const std::string& commandLine) {
    // An empty result means there is nothing to refuse. The order of the test below matters:
    // settings are read only for a deliver, and only once the store is known to exist.
    const auto owner = OtherOwnerForRoot(store.root());
    // StoreFault rather than StoreError, so that main ends with kExitConfig; the message carries
    // the command line to run as the owner instead.
    if (owner && !(command == "deliver" && store.exists() && !store.settings().imap))
        throw StoreFault(RunAsOwnerLine(store.root(), *owner, commandLine));
}

// Picks the command by its name and argument count together, so a known command with the wrong
// number of arguments falls through to the usage text and status 2. Failures inside a command
// leave as exceptions for main to turn into a status.
int Run(const std::vector<std::string>& args, const std::string& commandLine) {
    const std::string command = args.empty() ? "" : args[0];
    // Help and version are answered before the store is located, so they work without one and for
    // root as well.
    if (args.size() == 1 && (command == "--help" || command == "-h")) {
        std::cout << Usage << '\n' << Help;
        return 0;
    }
    if (args.size() == 1 && command == "--version") {
        std::cout << "mailstore (Quillo) " << QUILLO_VERSION << '\n';
        return 0;
    }
    const Store store(Store::RootFromEnvironment());
    // Comes before any command is chosen, so no branch below can touch another user's store as
    // root first.
    RefuseRootOnOthersStore(store, command, commandLine);
    // Only these two commands can wait for a sign-in, and the handlers must be in place before it
    // begins. The other commands keep the signal actions they started with.
    if (command == "init" || command == "login")
        StopWaitsOnSignals();
    if (command == "init" && args.size() == 1) {
        InitStore(store, std::nullopt, ComponentLibrary(), STDIN_FILENO, std::cout);
    } else if (command == "init" && args.size() >= 3 && args[1] == "--imap") {
        // The options are parsed while the arguments are built, so a bad one throws before
        // InitStore has begun.
        InitStore(store, ParseImapInit(args), ComponentLibrary(), STDIN_FILENO, std::cout);
    } else if (command == "login" && args.size() == 1) {
        Login(store, STDIN_FILENO, std::cout);
    } else if (command == "mkarchive" && args.size() == 2) {
        MakeArchive(store, args[1]);
    } else if (command == "deliver" && args.size() >= 3) {
        const bool withKind = args[1] == "--kind";
        // The outer test admits three arguments, enough for "deliver ARCHIVE FILE"; with --kind
        // and its number in front, five are needed. This check also guards args[2] and args[first]
        // below.
        if (withKind && args.size() < 5)
            throw StoreError(std::string("deliver --kind needs a kind, an archive and a file\n") + Usage);
        // Index of the archive name, with the files right after it. "deliver --kind 5 Box a.eml"
        // gives 3, so the files start at 4; "deliver Box a.eml" gives 1, so they start at 2.
        const std::size_t first = withKind ? 3 : 1;
        const std::vector<fs::path> files(args.begin() + static_cast<long>(first) + 1, args.end());
        DeliverFiles(store, args[first], withKind ? ParseKind(args[2]) : 2, files);
    } else if (command == "ls" && args.size() == 1) {
        ListArchives(store, std::cout);
    } else if (command == "ls" && args.size() == 2 && args[1] != "--ids") {
        // The branch condition keeps a lone "ls --ids" from being read as an archive of that name;
        // it ends at the usage text.
        ListEntries(store, args[1], false, std::cout);
    } else if (command == "ls" && args.size() == 3 && args[1] == "--ids") {
        ListEntries(store, args[2], true, std::cout);
    } else if (command == "mv" && args.size() >= 4) {
        // --all is recognised only right after the target; further along it would be taken for an
        // id.
        const bool all = args[3] == "--all";
        if (all && args.size() != 4)
            throw StoreError(std::string("mv takes --all or ids, not both\n") + Usage);
        // With --all there are exactly four arguments, so starting at 4 gives an empty list.
        // Otherwise the ids start at 3, and the branch condition guarantees at least one.
        const std::vector<std::string> ids(args.begin() + (all ? 4 : 3), args.end());
        MoveEntries(store, args[1], args[2], all, ids, std::cout);
    } else {
        std::cerr << Usage << "(mailstore --help explains every command)\n";
        return 2;
    }
    return 0;
}

} // namespace

// Turns exceptions into exit statuses. The order of the handlers matters: StoreFault is itself a
// std::exception, so the general handler has to come last or kExitConfig would never be returned
// for it. The rebuilt command line serves the hint given to root.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc), ShellCommandLine(argc, argv));
    } catch (const StoreFault& e) {
        // Messages can contain paths and names from outside, so they are escaped before they reach
        // the terminal.
        std::cerr << "mailstore: " << quillo::EscapeOutsideText(e.what()) << '\n';
        return kExitConfig;
    } catch (const StoreMissing& e) {
        std::cerr << "mailstore: " << quillo::EscapeOutsideText(e.what()) << '\n';
        return kExitConfig;
    } catch (const std::exception& e) {
        // The words may be a server's; the usage's own lines stay lines.
        std::cerr << "mailstore: " << quillo::EscapeOutsideText(e.what(), quillo::LineBreaks::Keep) << '\n';
        return 1;
    }
}
