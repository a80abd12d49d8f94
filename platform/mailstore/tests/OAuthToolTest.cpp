/*
 * Runs the built mailstore tool against a local token server and a Dovecot that checks OAuth, and
 * examines what its sign-ins print, store and refuse. The fixture builds the command lines and
 * plays the user: it waits for a code or an address in the tool's output, answers it through the
 * token server, and then takes exit status and output from finish(). The servers are shared
 * between tests, so a test hands over its own user first and compares the server's counts with
 * earlier values. Two small socket classes further down act as clients of the tool's loopback
 * listener and as a proxy the tool may call.
 */
#include "InteractiveTool.h"
#include "OAuthServers.h"
#include "RunTool.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

using namespace quillo::mailstore::testing;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, since the iterator on an unopened stream
// is at its end at once.
std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every mail file of a Maildir tree, with its bytes.
std::map<std::string, std::string> MailFiles(const fs::path& tree) {
    // Keyed by the path below the tree, so that comparing two maps also notices a mail that was
    // renamed, as Maildir does for a change of flags, or moved to another folder.
    std::map<std::string, std::string> files;
    // Only files directly in a cur or new folder count, which leaves out Dovecot's own index files
    // and the unfinished deliveries in tmp.
    for (const auto& entry : fs::recursive_directory_iterator(tree))
        if (entry.is_regular_file() && (entry.path().parent_path().filename() == "cur" ||
                                        entry.path().parent_path().filename() == "new"))
            files[entry.path().lexically_relative(tree).string()] = FileText(entry.path());
    return files;
}

// A store on the OAuth-checking Dovecot, signed in through the local token server.
class OAuthTool : public ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        servers.tokens.control("user", user);
    }

    // The kind of sign-in is chosen by the one option that differs: flowOption names it and
    // flowUrl is its endpoint. The rest is the same for both.
    std::vector<std::string> init(const std::string& flowOption, const std::string& flowUrl) const {
        return {"init",
                "--imap",
                servers.dovecot.url(),
                "--user",
                user,
                "--client-id",
                "quillo-test",
                "--oauth-token-url",
                servers.tokens.url("/token"),
                flowOption,
                flowUrl,
                "--oauth-scope",
                "mail"};
    }
    std::vector<std::string> deviceInit() const {
        return init("--oauth-device-url", servers.tokens.url("/devicecode"));
    }

    // Runs a device sign-in (init or login), the test approving as the user.
    ToolResult signInWithDeviceCode(const std::vector<std::string>& arguments) const {
        // Core dumps allowed as far as this user may, so that the tool's own limit shows.
        rlimit core{RLIM_INFINITY, RLIM_INFINITY};
        // Raising both limits to infinity fails for a process without privileges under a lower
        // hard limit. Then getrlimit fills core with the limits in force and only the soft one is
        // raised, up to the hard one. A hard limit of 0 therefore ends with core.rlim_max at 0,
        // and the check below is skipped, as the tool's own 0 could not be told from the inherited
        // one.
        if (setrlimit(RLIMIT_CORE, &core) != 0 && getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;
            setrlimit(RLIMIT_CORE, &core);
        }
        InteractiveTool tool(arguments);
        const std::string code = tool.waitFor("enter the code (\\w+)");
        // Waiting for its tokens, the tool must not dump core: a dump would carry them.
        if (core.rlim_max != 0) {
            // The two zeros are the soft and the hard limit: with the hard one at 0 too, a process
            // without privileges cannot raise the soft one again. This is read before the
            // approval, while the tool is still waiting.
            EXPECT_TRUE(std::regex_search(tool.limits(), std::regex("\\nMax core file size +0 +0 ")))
                << tool.limits();
        }
        servers.tokens.approveDevice(code);
        return tool.finish();
    }

    // The token lies inside the store folder, so a test that removes that folder drops the sign-in
    // with it.
    fs::path tokenFile() const { return dir.path() / "store" / "quillo-oauth-refresh-token"; }

    // gtest builds a new fixture object for each test, so TestUser() is asked anew each time,
    // while this reference leads to the same servers and what control() changes there outlives the
    // test.
    OAuthServers& servers = OAuthServers::Shared();
    std::string user = TestUser();
};

} // namespace

// Gathers the output of the sign-in and of the commands after it in one string, then searches that
// string, the settings, the hive and Dovecot's log for the tokens the server says it issued.
TEST_F(OAuthTool, TheFirstSignInUsesTheDeviceFlowAndPassesRunWithoutTokensAnywhereInSight) {
    const ToolResult made = signInWithDeviceCode(deviceInit());
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("To sign in, open " + servers.tokens.url("/device")), std::string::npos)
        << made.output;
    struct stat info {};
    ASSERT_EQ(stat(tokenFile().c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type; 0600 lets the owner read and
    // write and gives nobody else a right.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(settingsText().find("ImapOAuthTokenUrl=" + servers.tokens.url("/token")), std::string::npos);

    std::string outputs = made.output;
    for (const std::string& command : std::vector<std::string>{
             "mkarchive Eingang", "deliver INBOX " + Fixture("attachments.eml").string(), "ls INBOX", "ls"}) {
        const ToolResult result = RunMailstore(command);
        EXPECT_EQ(result.status, 0) << command << ": " << result.output;
        outputs += result.output;
    }
    EXPECT_EQ(RunMailstore("ls INBOX").output, "2\tRechnungen\tRechnung.pdf; liste.txt; Anhang 3.bin\n");
    // One delivery makes one file; mkarchive adds a folder but nothing in its cur or new.
    EXPECT_EQ(MailFiles(servers.dovecot.mailFolder(user)).size(), 1u);

    // Asked for after the last command, so that the lists also hold tokens issued while those
    // commands ran.
    const QJsonObject state = servers.tokens.state();
    // The token kept is one the server issued (to this test's user: the server is shared).
    std::string saved = FileText(tokenFile());
    // The issued tokens come without a line end and contains() compares whole strings, so line
    // ends in the file have to go first.
    while (!saved.empty() && (saved.back() == '\n' || saved.back() == '\r'))
        saved.pop_back();
    ASSERT_TRUE(state.value("issued_refresh").toArray().contains(QString::fromStdString(saved)))
        << "the sign-in kept a token the server never issued: " << saved;
    const std::string hive = FileText(dir.path() / "hive.sqlite3");
    const std::string log = servers.dovecot.log();
    // Tokens issued to other tests are in these lists too. That does no harm, as none of them may
    // turn up here either.
    for (const char* list : {"issued_access", "issued_refresh"})
        for (const auto& issued : state.value(list).toArray()) {
            const std::string token = issued.toString().toStdString();
            EXPECT_EQ(outputs.find(token), std::string::npos) << "in the tool's output";
            EXPECT_EQ(settingsText().find(token), std::string::npos) << "in the settings";
            EXPECT_EQ(hive.find(token), std::string::npos) << "in the hive";
            EXPECT_EQ(log.find(token), std::string::npos) << "in the server's log";
        }
}

// Takes a copy of the mailbox before the refresh token is revoked, lets a reading, a delivering
// and a folder-making command fail, and compares the mailbox with the copy afterwards.
TEST_F(OAuthTool, ARevokedSignInStopsWithOneLineTouchingNothingAndLoginMendsIt) {
    ASSERT_EQ(signInWithDeviceCode(deviceInit()).status, 0);
    ASSERT_EQ(RunMailstore("deliver INBOX " + Fixture("attachments.eml").string()).status, 0);
    const auto mails = MailFiles(servers.dovecot.mailFolder(user));

    servers.tokens.control("revoke_refresh");
    for (const std::string& command : std::vector<std::string>{
             "ls INBOX", "deliver INBOX " + Fixture("note.eml").string(), "mkarchive Neu"}) {
        const ToolResult refused = RunMailstore(command);
        EXPECT_EQ(refused.status, 1) << command;
        // One newline means a single line with its end. A second message, say from a failed IMAP
        // login, would raise the count to two.
        EXPECT_EQ(std::count(refused.output.begin(), refused.output.end(), '\n'), 1) << refused.output;
        EXPECT_NE(refused.output.find("has expired or was revoked"), std::string::npos) << refused.output;
        EXPECT_TRUE(refused.output.ends_with("; run `mailstore login`\n")) << refused.output;
    }
    EXPECT_EQ(MailFiles(servers.dovecot.mailFolder(user)), mails) << "nothing in the mailbox changed";

    // login gets no server, user or client here: it has to work from what the first init left in
    // the store.
    const ToolResult login = signInWithDeviceCode({"login"});
    ASSERT_EQ(login.status, 0) << login.output;
    EXPECT_EQ(RunMailstore("ls INBOX").status, 0);

    // The token is still good, as the ls just before shows. The read bits for group and others
    // alone must make the tool refuse the file.
    chmod(tokenFile().c_str(), 0644);
    const ToolResult shared = RunMailstore("ls INBOX");
    EXPECT_EQ(shared.status, 1);
    EXPECT_NE(
        shared.output.find("OAuth refresh token file '" + tokenFile().string() + "' may be read by others"),
        std::string::npos)
        << shared.output;
}

TEST_F(OAuthTool, ABrowserSignInComesBackToTheLoopbackListenerOrAsAPastedAddress) {
    // The outer group spans the whole address, since waitFor returns what the group matched; \S+
    // ends it at the first blank or line end.
    const std::string addressPattern = "(http://127\\.0\\.0\\.1:\\d+/authorize\\?\\S+)";
    for (const bool pasted : {true, false}) {
        SCOPED_TRACE(pasted ? "pasted" : "browser");
        // init keeps a store it finds, so the second pass would not sign in at all with the first
        // one's still there. In the first pass there is nothing to remove, which remove_all
        // accepts.
        fs::remove_all(dir.path() / "store");
        InteractiveTool tool(init("--oauth-auth-url", servers.tokens.url("/authorize")));
        const std::string address = tool.waitFor(addressPattern);
        // authorize() gives the address the browser would be sent back to, for typing into the
        // tool. browse() goes on to that address itself and gives the page the tool's listener
        // answers with.
        if (pasted)
            tool.type(servers.tokens.authorize(address));
        else
            EXPECT_NE(servers.tokens.browse(address).find("you may close this window"), std::string::npos);
        const ToolResult made = tool.finish();
        ASSERT_EQ(made.status, 0) << made.output;
        EXPECT_EQ(RunMailstore("ls").output, "INBOX\n");
    }

    // An address from another sign-in (its state differs) is refused and nothing is made.
    fs::remove_all(dir.path() / "store");
    InteractiveTool first(init("--oauth-auth-url", servers.tokens.url("/authorize")));
    // Approving the first run's address gives a return address with the first run's state. The
    // second run has begun a sign-in of its own and compares against another state.
    const std::string stale = servers.tokens.authorize(first.waitFor(addressPattern));
    InteractiveTool second(init("--oauth-auth-url", servers.tokens.url("/authorize")));
    second.waitFor(addressPattern);
    second.type(stale);
    const ToolResult refused = second.finish();
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("does not belong to this sign-in"), std::string::npos) << refused.output;
    // Both runs share one store folder, so this also shows that the first, which is still waiting,
    // has written nothing yet.
    EXPECT_FALSE(fs::exists(tokenFile()));
    EXPECT_FALSE(fs::exists(settingsFile()));
}

namespace {

// A connection to the sign-in's loopback listener, as any local program may make one.
class LocalClient {
public:
    explicit LocalClient(const std::string& authorizationAddress) {
        // The port of redirect_uri=http://127.0.0.1:<port>/ (its ':' may come percent-encoded).
        const std::regex port("redirect_uri=http(?::|%3A)(?:/|%2F){2}127\\.0\\.0\\.1(?::|%3A)(\\d+)",
                              std::regex::icase);
        std::smatch match;
        if (!std::regex_search(authorizationAddress, match, port))
            throw std::runtime_error("no redirect_uri in " + authorizationAddress);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(match[1].str())));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect to the sign-in's listener");
    }
    ~LocalClient() { close(fd_); }
    // ASSERT_EQ may only stand in a function that returns void. A failure leaves send() alone; the
    // test goes on and counts as failed.
    void send(const std::string& bytes) const {
        ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Everything until the listener closes the connection (at most 30 s).
    std::string answer() const {
        std::string text;
        char buffer[4096];
        // The 30 s start anew before each read. A timeout, the end of the stream or an error ends
        // the loop, and what came until then is returned.
        for (pollfd ready{fd_, POLLIN, 0}; poll(&ready, 1, 30000) == 1;) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    bool open() const {
        char byte = 0;
        // An idle connection that is still open fails with EAGAIN under MSG_DONTWAIT. One closed
        // by the listener gives 0 and one with data gives 1, so neither counts as open. MSG_PEEK
        // leaves that data for answer().
        return recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
    }

private:
    // Set before the constructor's body runs, which needs it for connect(). SOCK_CLOEXEC keeps the
    // socket out of tools started later; otherwise their copy would hold the connection open after
    // close().
    int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
};

// A listener on 127.0.0.1 named as every proxy.
class ProxyListener {
public:
    ProxyListener() {
        // The port stays 0, so bind() picks a free one and getsockname() writes it back into
        // address for the URL.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen as a proxy");
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~ProxyListener() { close(fd_); }
    // Starts the tool with every proxy variable naming this listener (only the tool sees them).
    std::unique_ptr<InteractiveTool> start(const std::vector<std::string>& arguments) const {
        const char* names[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
        for (const char* name : names)
            setenv(name, url_.c_str(), 1);
        // The tool inherits the environment as it is at this moment, so it has to start between
        // the two loops. The variables are gone again before the test makes requests of its own.
        auto tool = std::make_unique<InteractiveTool>(arguments);
        for (const char* name : names)
            unsetenv(name);
        return tool;
    }
    // The first bytes of the next connection, or "" when none comes within `milliseconds`.
    std::string heard(int milliseconds) const {
        pollfd ready{fd_, POLLIN, 0};
        // A listening socket becomes readable when a connection waits to be accepted. With 0 ms
        // only one that has already arrived is found.
        if (poll(&ready, 1, milliseconds) != 1)
            return {};
        const int connection = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        char buffer[512] = {};
        pollfd data{connection, POLLIN, 0};
        const ssize_t got = poll(&data, 1, 30000) == 1 ? read(connection, buffer, sizeof buffer - 1) : 0;
        // Closing without a reply makes the tool's request through the proxy fail, so a sign-in
        // sent this way cannot succeed.
        close(connection);
        return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
    }

private:
    int fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string url_;
};

} // namespace

// Three clients reach the listener before the browser does: one with an unfinished request, one
// that sends nothing, and one with a complete request but the wrong state. None of them may use up
// the sign-in or block it.
TEST_F(OAuthTool, TheBrowsersReturnIsTakenPastAStrayRequestAndATricklingClient) {
    InteractiveTool tool(init("--oauth-auth-url", servers.tokens.url("/authorize")));
    const std::string address = tool.waitFor("(http://127\\.0\\.0\\.1:\\d+/authorize\\?\\S+)");
    const LocalClient trickling(address);
    // There is no line end, so the listener cannot take the request as complete.
    trickling.send("GET /?code=x");
    // Nothing is sent or read here: the object only keeps its connection open until the test ends.
    const LocalClient silent(address);
    const LocalClient stray(address);
    stray.send("GET /?code=forged&state=guessed HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_NE(stray.answer().find("This is not the sign-in mailstore is waiting for."), std::string::npos);
    EXPECT_TRUE(trickling.open()) << "the stray request was answered while the trickling client still waited";
    EXPECT_EQ(trickling.answer(), "") << "the trickling client is cut without an answer";

    EXPECT_NE(servers.tokens.browse(address).find("you may close this window"), std::string::npos);
    const ToolResult made = tool.finish();
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_EQ(RunMailstore("ls").output, "INBOX\n");
}

TEST_F(OAuthTool, SigtermOrSigintEndsEverySignInWaitWithinSecondsLeavingNothing) {
    const struct {
        const char* wait;
        std::vector<std::string> arguments;
        // Text which shows that the tool has begun to wait, or null where the server's count of
        // held requests has to show it.
        const char* waitedFor;
        int signal;
    } cases[] = {
        {"a token server that never answers", init("--oauth-device-url", servers.tokens.url("/hang")),
         nullptr, SIGTERM},
        {"a device code nobody approves", deviceInit(), "enter the code", SIGINT},
        {"a browser that does not come back", init("--oauth-auth-url", servers.tokens.url("/authorize")),
         "Waiting for the browser", SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        // The server counts on across tests, so only a value other than this one shows the new
        // request. It must be read before the tool starts, or that request might already be in it.
        const int hungBefore = servers.tokens.state().value("hung").toInt();
        InteractiveTool tool(c.arguments);
        if (c.waitedFor)
            tool.waitFor(c.waitedFor);
        else // the server holds the request
            for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                 servers.tokens.state().value("hung").toInt() == hungBefore;) {
                ASSERT_LT(std::chrono::steady_clock::now(), until) << "the request never reached the server";
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // polling, not timing
            }
        const auto signalled = std::chrono::steady_clock::now();
        tool.signal(c.signal);
        const ToolResult ended = tool.finish();
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5));
        // The tool has to catch the signal and exit by itself with 1; being killed by it would
        // give no exit code and no message.
        EXPECT_EQ(ended.status, 1) << ended.output;
        EXPECT_NE(ended.output.find("stopped, as the program is ending"), std::string::npos) << ended.output;
        EXPECT_FALSE(fs::exists(tokenFile()));
        EXPECT_FALSE(fs::exists(settingsFile()));
    }
}

TEST_F(OAuthTool, AProxyHearsNothingOfTheLocalTokenServerButCarriesAProvidersRequest) {
    const ProxyListener proxy;
    const auto local = proxy.start(deviceInit());
    servers.tokens.approveDevice(local->waitFor("enter the code (\\w+)"));
    const ToolResult made = local->finish();
    EXPECT_EQ(made.status, 0) << made.output;
    // No waiting is needed: the tool has ended, so a connection it made would already be in the
    // listener's queue.
    EXPECT_EQ(proxy.heard(0), "");

    fs::remove_all(dir.path() / "store");
    const auto provider =
        proxy.start({"init", "--imap", servers.dovecot.url(), "--user", user, "--client-id", "quillo-test",
                     "--oauth-token-url", "https://login.provider.example/token", "--oauth-device-url",
                     "https://login.provider.example/devicecode", "--oauth-scope", "mail"});
    // Names under .example are reserved and lead to no real host. An https request through a proxy
    // begins with CONNECT, host and port 443, and that first line is all the test needs.
    EXPECT_TRUE(proxy.heard(30000).starts_with("CONNECT login.provider.example:443 "));
    EXPECT_EQ(provider->finish().status, 1);
}

TEST_F(OAuthTool, ATokenServersRefusalReachesTheTerminalEscaped) {
    const ToolResult refused =
        InteractiveTool(init("--oauth-device-url", servers.tokens.url("/refuse"))).finish();
    EXPECT_EQ(refused.status, 1);
    // The doubled backslashes stand for visible text: the byte 0x1B must arrive as the four
    // characters \x1B. Printed raw, these sequences would set the terminal's title and clear its
    // screen.
    EXPECT_NE(refused.output.find("invalid_request (\\x1B]0;owned-title\\x07\\x1B[2J)"), std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(refused.output.find('\x07'), std::string::npos);
}
