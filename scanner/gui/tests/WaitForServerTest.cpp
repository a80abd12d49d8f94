// The program Quillo on an IMAP store whose server is down when it starts: it waits, saying so
// once a try, and does its first pass once the server is back; a refused sign-in ends it as not
// set up instead.

#include "DovecotServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using quillo::mailstore::testing::DovecotServer;

namespace {

const QString kBin = QStringLiteral(QUILLO_BIN_DIR);
const QByteArray kPdf = "%PDF-1.4 Rechnung 1\n"; // Rechnung.pdf of attachments.eml

// The store, the hive and the state directory lie in a temporary directory of the test's own,
// while the mail server is shared. Every process started here gets env_, so the helper tools and
// Quillo work on the same store.
class WaitForServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        env_.insert("DAVID_ROOT", dir_.filePath("store"));
        env_.insert("QUILLO_HIVE", dir_.filePath("hive.sqlite3"));
        env_.insert("WINDIR", dir_.filePath("windows"));
        env_.insert("XDG_STATE_HOME", dir_.filePath("state"));
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        // One pass ends the program by itself, which is what exitStatus waits for.
        env_.insert("QUILLO_EXIT_AFTER_PASSES", "1");
        // The one second reappears in the expected message as "the next in 1 s".
        env_.insert("QUILLO_LOGON_RETRY_SECONDS", "1");
        env_.insert("LSAN_OPTIONS", "suppressions=" QUILLO_TEST_SOURCE_DIR "/fontconfig.supp");
        server_.start();
    }
    void TearDown() override {
        // A failed assertion can leave Quillo still waiting for its server, so it is killed and
        // reaped before the server comes up again.
        if (quillo_.state() != QProcess::NotRunning) {
            quillo_.kill();
            quillo_.waitForFinished();
        }
        server_.start(); // whatever happened, the next test finds the server running
    }

    // Returns void because the ASSERT_ macros leave the function they stand in with a plain
    // return.
    void tool(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(env_);
        process.start(kBin + u'/' + program, arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0)
            << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    }

    // An account on the test server with a mail in INBOX, and FILEDROP exporting it into target().
    void setUpStore(const std::string& password) {
        const QString passwordFile = dir_.filePath("imap-password");
        DovecotServer::WritePasswordFile(passwordFile.toStdString(), DovecotServer::Password);
        // The name of the running test serves as the account, so tests sharing the server do not
        // see each other's mail.
        const QString user =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        tool("mailstore", {"init", "--imap", QString::fromStdString(server_.url()), "--user", user,
                           "--password-file", passwordFile});
        tool("mailstore", {"mkarchive", "INBOX"});
        tool("mailstore", {"deliver", "INBOX", QStringLiteral(MAILSTORE_FIXTURES "/attachments.eml")});
        const QString code = dir_.filePath("store/ambervaleApps/Quillo/Code");
        ASSERT_TRUE(QDir().mkpath(code) && QDir().mkpath(target()));
        ASSERT_TRUE(QFile::copy(kBin + "/FILEDROP.dll", code + "/FILEDROP.dll"));
        tool("regsvr", {code + "/FILEDROP.dll"});
        QFile control(code + "/Quillo.CSV");
        ASSERT_TRUE(control.open(QIODevice::WriteOnly));
        // A header row and one active row: INBOX is exported by FILEDROP into target().
        control.write("ARCHIV;ZIEL;METHODE;AKTIV\r\nINBOX;" + target().toUtf8() + ";FILEDROP;1\r\n");
        control.close();
        // The tools above needed the right password to create and fill the store. From here on the
        // file holds the password under test, so "falsch" affects Quillo alone.
        ASSERT_TRUE(QFile::remove(passwordFile));
        DovecotServer::WritePasswordFile(passwordFile.toStdString(), password);
    }
    QString target() const { return dir_.filePath("ziel"); }

    void startQuillo() {
        quillo_.setProcessEnvironment(env_);
        quillo_.start(kBin + "/Quillo", QStringList{});
        ASSERT_TRUE(quillo_.waitForStarted());
    }
    // Standard error so far, once it holds `text` or the program ended.
    QString errorsOnceSaid(const QString& text, int seconds) {
        // Ends on the text, on the end of the program or on the time limit, and reports none of
        // them as a failure; the caller checks the state itself. waitForReadyRead watches standard
        // output, the default read channel, so for standard error the 200 ms act as a polling
        // interval.
        QElapsedTimer waited;
        waited.start();
        while (!errors_.contains(text) && quillo_.state() != QProcess::NotRunning &&
               waited.elapsed() < seconds * 1000) {
            quillo_.waitForReadyRead(200);
            errors_ += QString::fromUtf8(quillo_.readAllStandardError());
        }
        return errors_;
    }
    int exitStatus(int seconds) {
        EXPECT_TRUE(quillo_.waitForFinished(seconds * 1000)) << errors_.toStdString();
        // Picks up what was written between the last read and the end of the program.
        errors_ += QString::fromUtf8(quillo_.readAllStandardError());
        // An exit code means something only after a normal exit. A crash gives -1, which matches
        // neither 0 nor 78.
        return quillo_.exitStatus() == QProcess::NormalExit ? quillo_.exitCode() : -1;
    }

    // Declared before quillo_ and therefore destroyed after it, so the directory outlasts the
    // process object.
    QTemporaryDir dir_;
    QProcessEnvironment env_ = QProcessEnvironment::systemEnvironment();
    DovecotServer& server_ = DovecotServer::Shared();
    QProcess quillo_;
    // Reading standard error drains it, so the pieces are gathered here for later checks and
    // failure messages.
    QString errors_;
};

TEST_F(WaitForServerTest, AServerDownAtStartIsWaitedForAndTheFirstPassRunsOnceItIsBack) {
    setUpStore(DovecotServer::Password);
    // Stopped only after setUpStore, whose tools need the server.
    server_.stop();
    startQuillo();
    const QString waiting =
        QStringLiteral("Quillo: waiting for the mail store's server: Cannot connect to the IMAP "
                       "server %1: Connection refused; logon try %2 failed, the next in 1 s")
            .arg(QString::fromStdString(server_.url()).mid(7));
    // Three tries, a second apart, while the server is down.
    errorsOnceSaid(waiting.arg(3), 30);
    // Still running means that the failed tries did not end the program.
    ASSERT_EQ(quillo_.state(), QProcess::Running) << errors_.toStdString();
    server_.start();

    EXPECT_EQ(exitStatus(60), 0);
    EXPECT_TRUE(errors_.contains(waiting.arg(1))) << errors_.toStdString();
    // The number is left open because it depends on how soon the server accepts connections again.
    EXPECT_TRUE(errors_.contains(QStringLiteral("Quillo: logged on to the mail store at try ")))
        << errors_.toStdString();
    // The exported file shows that the pass did its work after the wait and did not just exit with
    // 0.
    QFile exported(target() + "/Rechnung.pdf");
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly)) << errors_.toStdString();
    EXPECT_EQ(exported.readAll(), kPdf);
}

TEST_F(WaitForServerTest, ARefusedSignInEndsTheProgramAsNotSetUpWithTheLogonMessage) {
    setUpStore("falsch");
    startQuillo();
    EXPECT_EQ(exitStatus(60), 78) << errors_.toStdString();
    // The logon message has to be the first output. The comparison stops after "The IMAP server "
    // because what follows varies with the server.
    EXPECT_TRUE(errors_.startsWith(
        QStringLiteral("[Quillo Logon fehlgeschlagen] Anmeldung bei David nicht möglich!\n"
                       "[Quillo Logon fehlgeschlagen] Ist das David InfoCenter gestartet?\n"
                       "[Quillo Logon fehlgeschlagen] The IMAP server ")))
        << errors_.toStdString();
    EXPECT_TRUE(errors_.contains(QStringLiteral(" -> OK\n"))) << errors_.toStdString();
    // A refused sign-in is final: the program does not enter the retry loop that a refused
    // connection leads to.
    EXPECT_FALSE(errors_.contains(QStringLiteral("waiting"))) << errors_.toStdString();
    // setUpStore created the directory and put a mail with attachments in INBOX, so an empty
    // directory shows that no pass exported it.
    EXPECT_TRUE(QDir(target()).isEmpty());
}

} // namespace
