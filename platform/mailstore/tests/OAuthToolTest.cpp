#include "InteractiveTool.h"
#include "OAuthServers.h"
#include "RunTool.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <algorithm>
#include <map>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace quillo::mailstore::testing;
namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every mail file of a Maildir tree, with its bytes.
std::map<std::string, std::string> MailFiles(const fs::path& tree) {
    std::map<std::string, std::string> files;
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
        if (setrlimit(RLIMIT_CORE, &core) != 0 && getrlimit(RLIMIT_CORE, &core) == 0) {
            core.rlim_cur = core.rlim_max;
            setrlimit(RLIMIT_CORE, &core);
        }
        InteractiveTool tool(arguments);
        const std::string code = tool.waitFor("enter the code (\\w+)");
        // Waiting for its tokens, the tool must not dump core: a dump would carry them.
        if (core.rlim_max != 0) {
            EXPECT_TRUE(std::regex_search(tool.limits(), std::regex("\\nMax core file size +0 +0 ")))
                << tool.limits();
        }
        servers.tokens.approveDevice(code);
        return tool.finish();
    }

    fs::path tokenFile() const { return dir.path() / "store" / "quillo-oauth-refresh-token"; }

    OAuthServers& servers = OAuthServers::Shared();
    std::string user = TestUser();
};

} // namespace

TEST_F(OAuthTool, TheFirstSignInUsesTheDeviceFlowAndPassesRunWithoutTokensAnywhereInSight) {
    const ToolResult made = signInWithDeviceCode(deviceInit());
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(made.output.find("To sign in, open " + servers.tokens.url("/device")), std::string::npos)
        << made.output;
    struct stat info {};
    ASSERT_EQ(stat(tokenFile().c_str(), &info), 0);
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
    EXPECT_EQ(MailFiles(servers.dovecot.mailFolder(user)).size(), 1u);

    const QJsonObject state = servers.tokens.state();
    const std::string hive = FileText(dir.path() / "hive.sqlite3");
    const std::string log = servers.dovecot.log();
    for (const char* list : {"issued_access", "issued_refresh"})
        for (const auto& issued : state.value(list).toArray()) {
            const std::string token = issued.toString().toStdString();
            EXPECT_EQ(outputs.find(token), std::string::npos) << "in the tool's output";
            EXPECT_EQ(settingsText().find(token), std::string::npos) << "in the settings";
            EXPECT_EQ(hive.find(token), std::string::npos) << "in the hive";
            EXPECT_EQ(log.find(token), std::string::npos) << "in the server's log";
        }
}

TEST_F(OAuthTool, ARevokedSignInStopsWithOneLineTouchingNothingAndLoginMendsIt) {
    ASSERT_EQ(signInWithDeviceCode(deviceInit()).status, 0);
    ASSERT_EQ(RunMailstore("deliver INBOX " + Fixture("attachments.eml").string()).status, 0);
    const auto mails = MailFiles(servers.dovecot.mailFolder(user));

    servers.tokens.control("revoke_refresh");
    for (const std::string& command : std::vector<std::string>{
             "ls INBOX", "deliver INBOX " + Fixture("note.eml").string(), "mkarchive Neu"}) {
        const ToolResult refused = RunMailstore(command);
        EXPECT_EQ(refused.status, 1) << command;
        EXPECT_EQ(std::count(refused.output.begin(), refused.output.end(), '\n'), 1) << refused.output;
        EXPECT_NE(refused.output.find("has expired or was revoked"), std::string::npos) << refused.output;
        EXPECT_TRUE(refused.output.ends_with("; run `mailstore login`\n")) << refused.output;
    }
    EXPECT_EQ(MailFiles(servers.dovecot.mailFolder(user)), mails) << "nothing in the mailbox changed";

    const ToolResult login = signInWithDeviceCode({"login"});
    ASSERT_EQ(login.status, 0) << login.output;
    EXPECT_EQ(RunMailstore("ls INBOX").status, 0);

    chmod(tokenFile().c_str(), 0644);
    const ToolResult shared = RunMailstore("ls INBOX");
    EXPECT_EQ(shared.status, 1);
    EXPECT_NE(
        shared.output.find("OAuth refresh token file '" + tokenFile().string() + "' may be read by others"),
        std::string::npos)
        << shared.output;
}

TEST_F(OAuthTool, ABrowserSignInComesBackToTheLoopbackListenerOrAsAPastedAddress) {
    const std::string addressPattern = "(http://127\\.0\\.0\\.1:\\d+/authorize\\?\\S+)";
    for (const bool pasted : {true, false}) {
        SCOPED_TRACE(pasted ? "pasted" : "browser");
        fs::remove_all(dir.path() / "store");
        InteractiveTool tool(init("--oauth-auth-url", servers.tokens.url("/authorize")));
        const std::string address = tool.waitFor(addressPattern);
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
    const std::string stale = servers.tokens.authorize(first.waitFor(addressPattern));
    InteractiveTool second(init("--oauth-auth-url", servers.tokens.url("/authorize")));
    second.waitFor(addressPattern);
    second.type(stale);
    const ToolResult refused = second.finish();
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("does not belong to this sign-in"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(tokenFile()));
    EXPECT_FALSE(fs::exists(settingsFile()));
}
