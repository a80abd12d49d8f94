// Passes over an IMAP account whose connection is cut, or whose server refuses, at an exact command.
#include "ImapPassFixture.h"

#include "quillo/Registry.h"

#include <QDir>
#include <QFile>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

TEST_F(ImapDropTest, AMailCostsTwoCommandsAndTheMovesGoTogether) {
    makeArchive(u"Eingang"_s);
    filedropRow(u"Eingang"_s, folder(u"ziel"_s));
    startScanner();
    runPass(); // makes the sub-archives
    const auto commandsOfAPass = [this] {
        const int before = cutter_->commands();
        runPass();
        return cutter_->commands() - before;
    };
    const int empty = commandsOfAPass();
    for (const QString& subject : {u"Eins"_s, u"Zwei"_s, u"Drei"_s})
        deliver(u"Eingang"_s, Mail(subject, {{subject + u".pdf"_s, subject.toUtf8()}}));
    const int three = commandsOfAPass();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s).size(), 3);
    EXPECT_EQ(three - empty, 3 * 2 + 1)
        << "UID FETCH and the log entry's APPEND for each, one UID MOVE for all; a pass costs " << empty;
}

// The log entry's answer arrives while the next mails are handed over, and a mail's move waits for
// it: a refused one keeps its mail (and the mails after it) from moving and stops the pass, and the
// next pass logs and moves those mails without exporting them again.
TEST_F(ImapDropTest, ARefusedLogEntryKeepsItsMailFromMoving) {
    makeArchive(u"Eingang"_s);
    const QString target = folder(u"ziel"_s);
    filedropRow(u"Eingang"_s, target);
    startScanner();
    runPass(); // makes the sub-archives
    for (const QString& subject : {u"Eins"_s, u"Zwei"_s, u"Drei"_s})
        deliver(u"Eingang"_s, Mail(subject, {{subject + u".pdf"_s, subject.toUtf8()}}));
    // The log mailbox is taken away just before the second mail's log entry reaches the server.
    cutter_->arm(
        "APPEND \"Eingang.Log\"", 2,
        [this] {
            server_.doveadm({"mailbox", "rename", "-u", user_.toStdString(), "Eingang.Log", "Eingang.Alt"});
        },
        ConnectionCutter::Point::None);
    ::testing::internal::CaptureStderr();
    runPass();
    const std::string journal = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(cutter_->fired());
    EXPECT_NE(
        journal.find("Eingang: abgebrochen bei Eintrag 2 von 3, Protokolleintrag in Eingang/Log: The IMAP "
                     "server 127.0.0.1:" +
                     std::to_string(cutter_->port()) + " refused to store a mail in 'Eingang.Log'"),
        std::string::npos)
        << journal;
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), QStringList{u"Eins"_s});
    EXPECT_EQ(subjects(u"Eingang"_s), (QStringList{u"Drei"_s, u"Zwei"_s}));
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()), u"1"_s);

    runPass();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), (QStringList{u"Drei"_s, u"Eins"_s, u"Zwei"_s}));
    EXPECT_EQ(logEntries(u"Eingang"_s).size() + subjects(u"Eingang/Alt"_s).size(), 3) << "one log entry each";
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()), u"3"_s);
    EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{u"Drei.pdf"_s, u"Eins.pdf"_s, u"Zwei.pdf"_s}))
        << "each exported once";
}

// The mails handed over while a refused log entry's answer was on its way are finished from the
// record after a restart, never handed to the plug-in again.
TEST_F(ImapDropTest, AfterARefusedLogEntryEveryMailIsHandedOverOnce) {
    constexpr int kMails = 100;
    makeArchive(u"Eingang"_s);
    const QString calls = dir_.filePath(u"calls"_s);
    qputenv("PROBEMOD_CALL_LOG", calls.toUtf8());
    installPlugin(QString::fromUtf8(TEST_PLUGIN_DIR) + u"/PROBEMOD.dll"_s);
    writeControl({{u"Eingang"_s, folder(u"ziel"_s), u"PROBEMOD"_s, u"1"_s}});
    startScanner();
    runPass(); // makes the sub-archives
    for (int i = 1; i <= kMails; ++i)
        deliver(u"Eingang"_s, Mail(u"Mail %1"_s.arg(i)));
    cutter_->arm(
        "APPEND \"Eingang.Log\"", 2,
        [this] {
            server_.doveadm({"mailbox", "rename", "-u", user_.toStdString(), "Eingang.Log", "Eingang.Alt"});
        },
        ConnectionCutter::Point::None);
    runPass();
    ASSERT_TRUE(cutter_->fired());
    EXPECT_FALSE(subjects(u"Eingang"_s).isEmpty());

    scanner_.reset();
    startScanner();
    runPass();
    QFile file(calls);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), kMails) << "each mail handed to the plug-in once";
    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s).size(), kMails);
    EXPECT_EQ(logEntries(u"Eingang"_s).size() + subjects(u"Eingang/Alt"_s).size(), kMails)
        << "one log entry each";
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()), QString::number(kMails));
}

// A lost connection while a mail is read is the store's failure, not a mail that stops the scanner:
// cut twice, the mail is still handed over at the third pass and ends in "Erledigt".
TEST_F(ImapDropTest, AMailWhoseReadingIsCutTwiceIsStillHandedOver) {
    makeArchive(u"Eingang"_s);
    deliver(u"Eingang"_s, Mail(u"Eins"_s, {{u"Eins.pdf"_s, "1"}}));
    const QString target = folder(u"ziel"_s);
    filedropRow(u"Eingang"_s, target);
    startScanner();
    for (int cut = 1; cut <= 2; ++cut) {
        cutter_->arm(
            "UID FETCH", 1, [] {}, ConnectionCutter::Point::BeforeCommand);
        ::testing::internal::CaptureStderr();
        runPass();
        const std::string journal = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(cutter_->fired());
        EXPECT_NE(journal.find("abgebrochen bei Eintrag 1 von 1"), std::string::npos) << journal;
    }
    scanner_.reset();
    startScanner();
    runPass();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), QStringList{u"Eins"_s});
    EXPECT_TRUE(subjects(u"Eingang/Fehler"_s).isEmpty());
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 1);
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{u"Eins.pdf"_s});
}

// Where the connection goes during a pass over four mails, and what the first pass got done.
struct Cut {
    const char* name;
    const char* command; // the cut comes as the client sends it for the nth time
    int nth;
    ConnectionCutter::Point point;
    bool stopServer; // the server goes down with the connection
    bool hideMove;   // a server without MOVE: UID COPY, \Deleted, UID EXPUNGE
    int logged;      // log entries written in the first pass
    int confirmed;   // mails whose moves were confirmed in the first pass
    const char* step;
    const char* orStep = nullptr; // where the cut may show instead, as the client is quicker or not
};

class ImapCutTest : public ImapDropTest, public ::testing::WithParamInterface<Cut> {
protected:
    ImapCutTest() { user_.replace(u'/', u'-'); } // one account per case, named as a user may be
};

// Whatever the cut, the next pass (after a restart) finishes the work: every mail once in
// "Erledigt", one log entry each, and each mail counted once, when its move is confirmed.
TEST_P(ImapCutTest, APassCutShort) {
    const Cut cut = GetParam();
    makeArchive(u"Eingang"_s);
    const QStringList mails{u"Eins"_s, u"Zwei"_s, u"Drei"_s, u"Vier"_s};
    for (const QString& subject : mails)
        deliver(u"Eingang"_s, Mail(subject, {{subject + u".pdf"_s, subject.toUtf8()}}));
    const QString target = folder(u"ziel"_s);
    filedropRow(u"Eingang"_s, target);
    if (cut.hideMove)
        cutter_->hideCapability("MOVE");
    startScanner();
    cutter_->arm(
        cut.command, cut.nth,
        [this, &cut] {
            if (cut.stopServer)
                server_.stop();
        },
        cut.point);
    ::testing::internal::CaptureStderr();
    runPass();
    const std::string journal = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(cutter_->fired());
    server_.start();

    // One line naming the archive, the step and the reason the store gave, then the pass's summary.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2) << journal;
    EXPECT_EQ(journal.rfind("Quillo: Eingang: abgebrochen ", 0), 0u) << journal;
    const std::string counts = "\nEingang: " + std::to_string(cut.confirmed) + " Erledigt, 0 Fehler, " +
                               std::to_string(4 - cut.confirmed) + " übrig\n";
    EXPECT_NE(journal.find(counts), std::string::npos) << journal;
    EXPECT_TRUE(journal.find(cut.step) != std::string::npos ||
                (cut.orStep && journal.find(cut.orStep) != std::string::npos))
        << journal;
    EXPECT_NE(journal.find("IMAP server 127.0.0.1:" + std::to_string(cutter_->port())), std::string::npos)
        << "the store's words name the server: " << journal;
    EXPECT_EQ(journal.find("pull function"), std::string::npos) << journal;
    EXPECT_TRUE(ui_.shown.empty()) << "no message box for an unattended pass";
    EXPECT_TRUE(view_.messagePanel.contains(u"Eingang: abgebrochen"_s)) << view_.messagePanel.toStdString();
    scanner_->tick();
    EXPECT_TRUE(view_.messagePanel.contains(u"Eingang: abgebrochen"_s))
        << "the failure stays until the next pass";
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), cut.logged);
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()), QString::number(cut.confirmed))
        << "only what was confirmed counts";

    // The next pass is a new scanner's, as after a restart: only what is on the disk carries over.
    scanner_.reset();
    startScanner();
    ::testing::internal::CaptureStderr();
    runPass();
    const std::string second = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(second, "Eingang: " + std::to_string(4 - cut.confirmed) + " Erledigt, 0 Fehler, 0 übrig\n")
        << "each mail counted once, nothing failed";
    EXPECT_FALSE(view_.messagePanel.contains(u"abgebrochen"_s)) << view_.messagePanel.toStdString();
    EXPECT_TRUE(subjects(u"Eingang"_s).isEmpty());
    QStringList all = mails;
    all.sort();
    EXPECT_EQ(subjects(u"Eingang/Erledigt"_s), all) << "every mail once, none lost or doubled";
    EXPECT_EQ(logEntries(u"Eingang"_s).size(), 4) << "one log entry each";
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"Eingang"_s, QString()), u"4"_s);
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 4);
}

using Point = ConnectionCutter::Point;
constexpr const char* kFirstMoveStep = "bei Eintrag 1 von 4, Verschieben nach Eingang/Erledigt";
constexpr const char* kSecondFetchStep = "bei Eintrag 2 von 4: The connection to the IMAP server 127.0.0.1:";
INSTANTIATE_TEST_SUITE_P(
    Cuts, ImapCutTest,
    ::testing::Values(
        // As the second mail is fetched ahead, while the first is worked on: the first stays and
        // nothing of it is logged. The failure shows as its log entry's, the next command, or, when
        // that went out before the connection was gone, as the second mail's, whose fetch failed.
        Cut{"WhileFetchingAhead", "UID FETCH", 2, Point::BeforeCommand, true, false, 0, 0,
            "bei Eintrag 1 von 4, Protokolleintrag in Eingang/Log", kSecondFetchStep},
        // Mid-mail, its log entry not yet written: the mail stays and nothing of it is logged. Its
        // answer is not waited for, so whichever command of a later mail is the first to find the
        // connection gone (a fetch, a log entry) names the step.
        Cut{"BeforeTheLogEntry", "APPEND \"Eingang.Log\"", 1, Point::BeforeCommand, true, false, 0, 0,
            "abgebrochen bei Eintrag "},
        // Every log entry written; the moves, gathered into one command at the end of the pass,
        // never arrive. The next pass moves them without a new hand-over.
        Cut{"BeforeTheMove", "UID MOVE", 1, Point::BeforeCommand, true, false, 4, 0, kFirstMoveStep},
        // The server's process gone while it moves (copied, perhaps not yet expunged).
        Cut{"ServerGoneDuringTheMove", "UID MOVE", 1, Point::AfterCommand, true, false, 4, 0, kFirstMoveStep},
        // The moves done, their answer lost.
        Cut{"MovesAnswerLost", "UID MOVE", 1, Point::BeforeAnswer, false, false, 4, 0, kFirstMoveStep},
        // A server without MOVE, the moves gathered as for MOVE: the set's copies confirmed, the
        // originals not yet marked deleted nor expunged.
        Cut{"AfterTheCopy", "UID COPY", 1, Point::AfterAnswer, false, true, 4, 0, kFirstMoveStep}),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

TEST_F(ImapDropTest, AServerDownAtTheStartOfAPassGivesOneLine) {
    makeArchive(u"Eingang"_s);
    deliver(u"Eingang"_s, Mail(u"Eins"_s, {{u"Eins.pdf"_s, "1"}}));
    filedropRow(u"Eingang"_s, folder(u"ziel"_s));
    startScanner();
    server_.stop();
    ::testing::internal::CaptureStderr();
    runPass();
    const std::string journal = ::testing::internal::GetCapturedStderr();
    server_.start();
    EXPECT_NE(journal.find("Quillo: Eingang: abgebrochen bei der Anmeldung: "), std::string::npos) << journal;
    EXPECT_NE(journal.find("127.0.0.1"), std::string::npos) << "names the server: " << journal;
    EXPECT_NE(journal.find("\nEingang: 0 Erledigt, 0 Fehler, ? übrig\n"), std::string::npos)
        << "how many wait is unknown, never 0: " << journal;
    EXPECT_EQ(view_.marks.last(), (RecordingView::Mark{1, false, u"0 + 0"_s}));
    EXPECT_EQ(subjects(u"Eingang"_s), QStringList{u"Eins"_s});
}

} // namespace
} // namespace quillo::scanner::testing
