// The store against a scripted server that misbehaves: bounded memory, deadlines, answers that
// must be refused, names that must not reach a terminal raw.

#include "DovecotServer.h"
#include "ImapConnection.h"
#include "PasswordSignIn.h"
#include "ScriptedServer.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using quillo::mailstore::testing::DovecotServer;
using quillo::mailstore::testing::ScriptedServer;
using quillo::mailstore::testing::ToolFixture;
namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status = -1;
    std::string output;
    long maxRssKb = 0;
    double seconds = 0;
};

// The tool as a child of its own, so that its peak memory is its own.
ToolRun RunTool(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Under AddressSanitizer freed pieces would wait in its quarantine and count as held.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        std::vector<char*> argv{const_cast<char*>(MAILSTORE_TOOL)};
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(MAILSTORE_TOOL, argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    ToolRun run;
    char buffer[4096];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        run.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.maxRssKb = usage.ru_maxrss;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// What a terminal would act on: every control byte but the line feeds and the tabs of `ls`.
bool HoldsControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7f;
    });
}

class MisbehavingServer : public ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        DovecotServer::WritePasswordFile(passwordFile, "secret");
    }
    // A store on the scripted server; `settings` go into its settings file.
    void makeStore(const ScriptedServer& server, const std::string& settings = "ImapTimeoutSeconds=3\n") {
        const ToolRun made = RunTool({"init", "--imap", server.url(), "--user", "u", "--password-file",
                                  passwordFile.string()});
        ASSERT_EQ(made.status, 0) << made.output;
        std::ofstream(settingsFile(), std::ios::app) << settings;
    }
    fs::path passwordFile = dir.path() / "password";
};

TEST_F(MisbehavingServer, ALargeMailArrivesInPiecesWithBoundedMemoryAndAnOversizedOneStaysOut) {
    ScriptedServer small("big", 2000);
    makeStore(small);
    const ToolRun baseline = RunTool({"ls", "INBOX"});
    ASSERT_EQ(baseline.output, "2\tBig\t\n");

    constexpr std::size_t MailBytes = 64 << 20;
    ScriptedServer big("big", MailBytes);
    fs::remove(settingsFile());
    makeStore(big);
    const ToolRun read = RunTool({"ls", "INBOX"});
    EXPECT_EQ(read.output, "2\tBig\t\n");
    // The whole mail went through: held whole it would take its size at least once more.
    EXPECT_LT(read.maxRssKb - baseline.maxRssKb, 24 * 1024) << read.maxRssKb << " KB against " << baseline.maxRssKb;

    std::ofstream(settingsFile(), std::ios::app) << "ImapMaxMailBytes=1000000\n";
    const ToolRun limited = RunTool({"ls", "INBOX"});
    EXPECT_EQ(limited.status, 0) << limited.output;
    EXPECT_NE(limited.output.find("Fehler: the mail UID 1 of 'INBOX'"), std::string::npos) << limited.output;
    EXPECT_EQ(limited.output.find("\tBig"), std::string::npos) << "the oversized mail is not handled";
}

TEST_F(MisbehavingServer, BadAnswersEndTheSessionPromptlyNamingTheServerAndTheReason) {
    const struct {
        const char* mode;
        const char* reason;
    } cases[] = {
        {"huge-literal", "exceeds 4 MiB"},
        {"endless-lines", "exceeds 4 MiB"},
        {"stalled-literal", "no answer for 3 s"},
        {"trickle", "slower than 1024 bytes a second"},
        {"wrong-uid", "answered with mail UID 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ScriptedServer server(c.mode);
        fs::remove(settingsFile());
        makeStore(server);
        const ToolRun run = RunTool({"ls", "INBOX"});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find(server.url().substr(7)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_LT(run.seconds, 20) << "the session ends promptly after the failure";
        EXPECT_LT(run.maxRssKb, 120 * 1024) << "no answer is held beyond its limit";
    }
}

TEST_F(MisbehavingServer, UidZeroIsSkippedAndControlCharactersInNamesAreShownEscaped) {
    ScriptedServer zero("uid-zero");
    makeStore(zero);
    EXPECT_EQ(RunTool({"ls", "INBOX"}).output, "2\tBig\t\n");

    ScriptedServer names("control-names");
    fs::remove(settingsFile());
    makeStore(names);
    const ToolRun listed = RunTool({"ls"});
    EXPECT_EQ(listed.output, "Esc\\x1Bape\nINBOX\nLine\\x0Afeed\nNul\\x00l\n");
}

TEST_F(MisbehavingServer, AWrongPortSaysWhatItSawQuickly) {
    ScriptedServer plain("plain-greeting");
    const ToolRun tls = RunTool({"init", "--imap", plain.url("imaps"), "--user", "u", "--password-file",
                             passwordFile.string()});
    EXPECT_EQ(tls.status, 1);
    EXPECT_NE(tls.output.find("answered in plain text (\"* OK [CAPABILITY"), std::string::npos) << tls.output;
    EXPECT_NE(tls.output.find("imap://, not imaps://"), std::string::npos) << tls.output;

    ScriptedServer silent("silent");
    const ToolRun quiet = RunTool({"init", "--imap", silent.url(), "--user", "u", "--password-file",
                               passwordFile.string()});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_NE(quiet.output.find("use imaps://"), std::string::npos) << quiet.output;
    EXPECT_LT(quiet.seconds, 30);
}

TEST_F(MisbehavingServer, AUserNameWithALineBreakIsRefusedBeforeConnecting) {
    ScriptedServer server("big");
    const ToolRun run = RunTool({"init", "--imap", server.url(), "--user", "u\r\nA1 DELETE INBOX",
                                 "--password-file", passwordFile.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("holds CR, LF or NUL"), std::string::npos) << run.output;
    EXPECT_EQ(server.received(), "") << "the server was never reached";
}

TEST_F(MisbehavingServer, ControlCharactersAServerSendsReachTheTerminalEscaped) {
    ScriptedServer server("hostile-texts");
    const struct {
        const char* user;
        const char* shown;
    } refusals[] = {
        {"esc", "refused the logon of user 'esc': \\x1B]0;owned-title\\x07\\x1B[2J\n"},
        {"nul", "refused the logon of user 'nul': before"},
        {"cr", "refused the logon of user 'cr': before"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.user);
        const ToolRun run = RunTool({"init", "--imap", server.url(), "--user", refusal.user,
                                     "--password-file", passwordFile.string()});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(refusal.shown), std::string::npos) << run.output;
        EXPECT_FALSE(HoldsControlBytes(run.output)) << run.output;
    }

    makeStore(server);
    const ToolRun listed = RunTool({"ls", "INBOX"});
    // The store reads a subject as one line of text: its control characters are gone already.
    EXPECT_EQ(listed.output, "2\tRechnung [2J  Nul?Cr  ]0;t \t\n");
    EXPECT_FALSE(HoldsControlBytes(listed.output)) << listed.output;
}

// A server may run a MOVE beside a FETCH sent before it and send the move's COPYUID ahead of the
// FETCH's answer: the mail's new place is still found, not lost with the other answer.
TEST_F(MisbehavingServer, AMovesNewPlaceSentWithAnEarlierAnswerIsKept) {
    using quillo::mailstore::ImapConnection;
    const ScriptedServer server("move-beside");
    quillo::mailstore::PasswordSignIn signIn("u", passwordFile);
    ImapConnection imap(quillo::mailstore::ParseImapUrl(server.url()), signIn, {});
    imap.select("INBOX");
    imap.fetchAhead(1, 1000);
    ImapConnection::Outcome moved;
    imap.move(1, "Ziel", [&moved](const ImapConnection::Outcome& outcome) { moved = outcome; });
    imap.settle("move the mail");
    EXPECT_EQ(moved.refusal, "");
    EXPECT_EQ(moved.placed.uidValidity, 8u);
    EXPECT_EQ(moved.placed.uid, 5u);
    imap.logout();
}

} // namespace
