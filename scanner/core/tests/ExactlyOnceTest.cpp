// Every attachment in the target folder exactly once, however often the scanner is interrupted.
#include "ScannerFixture.h"

#include "ConnectionCutter.h"
#include "DovecotServer.h"
#include "quillo/Registry.h"
#include "quillo/stop_request.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using quillo::mailstore::testing::ConnectionCutter;
using quillo::mailstore::testing::DovecotServer;

namespace quillo::scanner::testing {
namespace {

extern "C" void RequestStop(int) {
    qc_request_stop(); // what the scanner's own handler does first
}

class ExactlyOnceTest : public ScannerTest {
protected:
    void sigtermDuringAPassEndsItBeforeTheNextMail();
};

TEST_F(ExactlyOnceTest, AScannerKilledAgainAndAgainExportsEveryAttachmentOnce) {
    constexpr int kMails = 200;
    makeArchive(u"Eingang"_s);
    deliverMails(u"Eingang"_s, kMails);
    const QString target = folder(u"ziel"_s);
    installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
    writeControl({{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}});

    // Each kill falls at a random moment after the pass has exported a further twelfth of the
    // files, so that every one of them finds the pass still at work.
    std::mt19937 random(20261216);
    int killedMidPass = 0;
    for (int kill = 1; kill <= 10; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            startScanner();
            runPass();
            _exit(0);
        }
        int status = 0;
        while (waitpid(child, &status, WNOHANG) == 0 &&
               QDir(target).count() < static_cast<uint>(kill * kMails * 2 / 12))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<>(0, 2000)(random)));
        ::kill(child, SIGKILL);
        waitpid(child, &status, 0);
        killedMidPass += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 1 : 0;
    }
    EXPECT_EQ(killedMidPass, 10) << "a pass that ended before its kill tests nothing";
    EXPECT_FALSE(subjects(u"Eingang"_s).isEmpty()) << "the last kill fell mid-pass";

    startScanner();
    runPass();
    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s).size(), kMails);
    EXPECT_EQ(Contents(target), EachOnce(u"Eingang"_s, kMails));
}

// A mail moved back by hand after its hand-over is a new hand-over: every attachment again, under
// new numbered names (a Maildir mail gets a new name at its move, as IMAP gives a new UID).
TEST_F(ExactlyOnceTest, AMailMovedBackByHandIsExportedAgain) {
    makeArchive(u"Eingang"_s);
    deliverMails(u"Eingang"_s, 1);
    const QString target = folder(u"ziel"_s);
    installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
    writeControl({{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}});
    startScanner();
    runPass();
    ASSERT_EQ(subjects(u"Eingang/Erledigt"_s).size(), 1);
    for (const QString& sub : {u"/new/"_s, u"/cur/"_s}) { // as a user does it: the name kept
        const QString done = storeRoot_ + u"/.Eingang.Erledigt"_s + sub;
        for (const QString& name : QDir(done).entryList(QDir::Files))
            ASSERT_TRUE(QFile::rename(done + name, storeRoot_ + u"/.Eingang"_s + sub + name));
    }
    runPass();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s).size(), 1);
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 4);
    EXPECT_EQ(Contents(target).value(AttachmentBytes(u"Eingang"_s, 1, 1)), 2);
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 2);
}

// SIGTERM while a mail is handed over: that mail is finished (logged, moved and counted), the pass
// ends before the next one, and the rest waits for the next start.
void ExactlyOnceTest::sigtermDuringAPassEndsItBeforeTheNextMail() {
    makeArchive(u"Eingang"_s);
    deliverMails(u"Eingang"_s, 5);
    installPlugin(QString::fromUtf8(TEST_PLUGIN_DIR) + u"/PROBEMOD.dll"_s);
    writeControl({{u"Eingang"_s, folder(u"ziel"_s), u"PROBEMOD"_s, u"1"_s}});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) { // the stop request lasts for the process: a child of its own takes it
        std::signal(SIGTERM, RequestStop);
        setenv("PROBEMOD_RAISE", std::to_string(SIGTERM).c_str(), 1);
        startScanner();
        runPass();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), QStringList{u"Eingang 1"_s});
    EXPECT_EQ(subjects(u"Eingang"_s).size(), 4);
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 1);
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()), u"1"_s);
}

TEST_F(ExactlyOnceTest, SigtermDuringAPassEndsItBeforeTheNextMail) {
    sigtermDuringAPassEndsItBeforeTheNextMail();
}

// The store on the test Dovecot, reached through a relay that drops the connection at one command.
class ExactlyOnceOverImapTest : public ExactlyOnceTest {
protected:
    void makeStore() override {
        const QString passwordFile = dir_.filePath(u"imap-password"_s);
        DovecotServer::WritePasswordFile(passwordFile.toStdString(), DovecotServer::Password);
        storeTool({u"init"_s, u"--imap"_s, QString::fromStdString(cutter_->url()), u"--user"_s,
                   QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                   u"--password-file"_s, passwordFile});
    }
    DovecotServer& server_ = DovecotServer::Shared();
    std::unique_ptr<ConnectionCutter> cutter_ = std::make_unique<ConnectionCutter>(server_.port());
};

// Over IMAP the move is confirmed after the stop request, within a short wait of its own.
TEST_F(ExactlyOnceOverImapTest, SigtermDuringAPassEndsItBeforeTheNextMail) {
    sigtermDuringAPassEndsItBeforeTheNextMail();
}

TEST_F(ExactlyOnceOverImapTest, AConnectionCutAtAnyCommandOfAMailsHandlingExportsItsAttachmentsOnce) {
    installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
    int run = 0;
    for (const char* command : {"UID FETCH", "APPEND", "UID STORE", "UID EXPUNGE", "UID MOVE"}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(std::string(command) + " #" + std::to_string(nth));
            const QString archive = u"Cut"_s + QString::number(++run);
            makeArchive(archive);
            deliverMails(archive, 1);
            const QString target = folder(u"ziel-"_s + archive);
            writeControl({{archive, target, u"FILEDROP"_s, u"1"_s}});
            startScanner();
            cutter_->arm(command, nth, [] {});
            runPass();
            const bool cut = cutter_->fired();
            cutter_->arm("never sent", 1, [] {});
            runPass(); // the archive stopped at the cut: the next pass takes the mail again
            EXPECT_TRUE(subjects(archive).isEmpty());
            EXPECT_EQ(subjects(archive + u"/Erledigt"_s).size(), 1);
            EXPECT_EQ(Contents(target), EachOnce(archive, 1));
            if (!cut)
                break;
        }
    }
}

} // namespace
} // namespace quillo::scanner::testing
