#include "DovecotServer.h"
#include "RunTool.h"
#include "ToolFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using quillo::mailstore::testing::DovecotServer;
using quillo::mailstore::testing::Fixture;
using quillo::mailstore::testing::RunMailstore;
using quillo::mailstore::testing::ToolFixture;
using quillo::mailstore::testing::ToolResult;
namespace fs = std::filesystem;

namespace {

// A store whose archives are the mailboxes of a fresh account on the test binary's Dovecot.
class ImapTool : public ToolFixture {
protected:
    void SetUp() override {
        ToolFixture::SetUp();
        DovecotServer::WritePasswordFile(passwordFile, DovecotServer::Password);
    }
    std::string init() const {
        return "init --imap " + server.url() + " --user " + user + " --password-file " +
               passwordFile.string();
    }

    DovecotServer& server = DovecotServer::Shared();
    std::string user = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::path passwordFile = dir.path() / "imap-password";
};

} // namespace

TEST_F(ImapTool, ArchivesAndMailsLiveOnTheServerUnderEncodedNames) {
    const ToolResult made = RunMailstore(init());
    ASSERT_EQ(made.status, 0) << made.output;
    EXPECT_NE(settingsText().find("ImapUrl=" + server.url()), std::string::npos) << settingsText();
    EXPECT_EQ(settingsText().find(DovecotServer::Password), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "store" / "cur")) << "an IMAP store keeps no mail locally";

    ASSERT_EQ(RunMailstore("mkarchive Auftragsbestätigung/Erledigt").status, 0);
    EXPECT_EQ(RunMailstore("ls").output, "Auftragsbestätigung\nAuftragsbestätigung/Erledigt\nINBOX\n");
    // The server's own Maildir names folders as the protocol spells them.
    EXPECT_TRUE(fs::is_directory(server.mailFolder(user) / ".Auftragsbest&AOQ-tigung.Erledigt"));

    ASSERT_EQ(RunMailstore("deliver INBOX " + Fixture("attachments.eml").string()).status, 0);
    EXPECT_EQ(RunMailstore("ls INBOX").output, "2\tRechnungen\tRechnung.pdf; liste.txt; Anhang 3.bin\n");
    const ToolResult kind = RunMailstore("deliver --kind 7 INBOX " + Fixture("note.eml").string());
    EXPECT_EQ(kind.status, 1);
    EXPECT_NE(kind.output.find("kind 7"), std::string::npos) << kind.output;
    const ToolResult byPath = RunMailstore("mkarchive a.b");
    EXPECT_EQ(byPath.status, 1);
    EXPECT_NE(byPath.output.find("separates mailboxes"), std::string::npos) << byPath.output;

    const ToolResult other = RunMailstore("init");
    EXPECT_EQ(other.status, 1) << "an IMAP store never silently becomes a local one";
    EXPECT_EQ(RunMailstore(init()).status, 0) << "init is idempotent";
}

TEST_F(ImapTool, ThePasswordFileMustBePrivateAndThePasswordRight) {
    chmod(passwordFile.c_str(), 0640);
    const ToolResult shared = RunMailstore(init());
    EXPECT_EQ(shared.status, 1);
    EXPECT_NE(shared.output.find(passwordFile.string()), std::string::npos) << shared.output;
    EXPECT_NE(shared.output.find("chmod 600"), std::string::npos) << shared.output;

    fs::remove(passwordFile);
    DovecotServer::WritePasswordFile(passwordFile, "falsch-geraten");
    const ToolResult wrong = RunMailstore(init());
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("refused the logon of user '" + user + "'"), std::string::npos)
        << wrong.output;
    EXPECT_EQ(wrong.output.find("falsch-geraten"), std::string::npos) << wrong.output;
    EXPECT_FALSE(fs::exists(dir.path() / "store" / "quillo-store.conf")) << "a failed init makes no store";

    const ToolResult noFile = RunMailstore("init --imap " + server.url() + " --user " + user);
    EXPECT_EQ(noFile.status, 1);
    EXPECT_NE(noFile.output.find("--password-file"), std::string::npos) << noFile.output;
}

TEST_F(ImapTool, TlsIsVerifiedBeforeThePasswordIsSent) {
    const std::string tls = "imaps://127.0.0.1:" + std::to_string(server.tlsPort());
    const std::string account = " --user " + user + " --password-file " + passwordFile.string();
    const ToolResult untrusted = RunMailstore("init --imap " + tls + account);
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_NE(untrusted.output.find("certificate of the IMAP server 127.0.0.1:" +
                                    std::to_string(server.tlsPort()) + " cannot be trusted"),
              std::string::npos)
        << untrusted.output;
    EXPECT_FALSE(fs::exists(dir.path() / "store" / "quillo-store.conf"));

    const std::string localhost = "imaps://localhost:" + std::to_string(server.tlsPort());
    const ToolResult trusted =
        RunMailstore("init --imap " + localhost + account + " --ca-file " + server.certificate().string());
    ASSERT_EQ(trusted.status, 0) << trusted.output;
    EXPECT_NE(settingsText().find("ImapCaFile=" + server.certificate().string()), std::string::npos);
    ASSERT_EQ(RunMailstore("mkarchive Eingang").status, 0);
    EXPECT_EQ(RunMailstore("ls").output, "Eingang\nINBOX\n");
}
