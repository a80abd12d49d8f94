/*
 * Runs whole passes over four small archives and checks the three places where their outcome
 * appears: the journal on stderr, the status file in the code folder and the table of the status
 * command on stdout. A pass writes the file, and the status command fails until one has done so.
 * The tests compare exact times, because they read them from the fixture's clock, which moves only
 * when a test sets it. Output is captured around single calls, so that each text can be checked
 * alone.
 */
#include "ScannerFixture.h"

#include "quillo/scanner/PassStatus.h"
#include "quillo/scanner/StatusCommand.h"

#include <QDir>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

class PassStatusTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
        target_ = folder(u"ziel"_s);
        // A: one mail FILEDROP handles, one it refuses; B: a method the code folder lacks, so its
        // mail is refused; C: no mail; D: inactive.
        for (const QString& archive : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
            makeArchive(archive);
        deliver(u"A"_s, Mail(u"Rechnung"_s, {{u"r.pdf"_s, "%PDF"}}));
        deliver(u"A"_s, Mail(u"Gruss"_s));
        deliver(u"B"_s, Mail(u"Post"_s));
        deliver(u"D"_s, Mail(u"Post"_s));
        // The last column switches a row on or off. D holds a mail but is off, so its missing last
        // pass comes from the switch and not from an empty archive.
        writeControl({{u"A"_s, target_, u"FILEDROP"_s, u"1"_s},
                      {u"B"_s, target_, u"NOPE"_s, u"1"_s},
                      {u"C"_s, target_, u"FILEDROP"_s, u"1"_s},
                      {u"D"_s, target_, u"FILEDROP"_s, u"0"_s}});
    }
    QString target_;
};

TEST_F(PassStatusTest, EachPassWritesTheStatusFileAndAJournalLinePerArchiveThatHadMail) {
    // The scanner starts before the capture begins, so whatever it prints on starting is not
    // counted among the pass's lines.
    startScanner();
    ::testing::internal::CaptureStderr();
    runPass();
    const std::string journal = ::testing::internal::GetCapturedStderr();
    // Every refused mail names itself and the plug-in's reason before its archive's counts.
    const QStringList lines = QString::fromStdString(journal).split(u'\n');
    // Four journal lines, plus the empty piece that split leaves after the last line feed. C and D
    // add none: C had no mail and D is inactive.
    ASSERT_EQ(lines.size(), 5) << journal;
    EXPECT_EQ(lines[0], u"A: \"Gruss\" nach Fehler: Kein Anhang - Wird nicht bearbeitet"_s);
    EXPECT_EQ(lines[1], u"A: 1 Erledigt, 1 Fehler, 0 übrig"_s);
    EXPECT_TRUE(lines[2].startsWith(u"B: \"Post\" nach Fehler: Plugin "_s)) << journal;
    EXPECT_EQ(lines[3], u"B: 0 Erledigt, 1 Fehler, 0 übrig"_s);
    EXPECT_EQ(QDir(target_).entryList(QDir::Files), QStringList{u"r.pdf"_s});

    QString error;
    const auto status = ReadPassStatus(PassStatusPathIn(codeFolder_), &error);
    ASSERT_TRUE(status) << error.toStdString();
    EXPECT_EQ(status->written, clock_.current);
    // The next pass is announced 60 seconds after this one, and the clock is moved by the same
    // amount further down.
    EXPECT_EQ(status->nextPass, clock_.current.addSecs(60));
    ASSERT_EQ(status->archives.size(), 4);
    const ArchiveStatus& a = status->archives[0];
    EXPECT_EQ(a.archive, u"A"_s);
    EXPECT_EQ(a.method, u"FILEDROP"_s);
    EXPECT_EQ(a.targetDir, target_);
    EXPECT_EQ(a.version, u"1.0-3"_s);
    EXPECT_TRUE(a.active);
    EXPECT_EQ(a.lastPass, clock_.current);
    // Of A's two mails, the one with r.pdf was handled and the one without an attachment failed.
    // None is left, since a refused mail is moved to Fehler.
    EXPECT_EQ((std::tuple{a.tally.handled, a.tally.failed, a.tally.left}), (std::tuple{1, 1, 0}));
    const ArchiveStatus& b = status->archives[1];
    EXPECT_EQ(b.tally.failed, 1);
    EXPECT_TRUE(b.lastFailure.contains(u"konnte nicht gestartet werden"_s)) << b.lastFailure.toStdString();
    EXPECT_FALSE(a.lastFailure.isEmpty()) << "why FILEDROP refused the mail without attachment";
    ASSERT_EQ(a.recentFailures.size(), 1);
    EXPECT_EQ(a.recentFailures[0].subject, u"Gruss"_s);
    EXPECT_EQ(a.recentFailures[0].when, clock_.current);
    // The mail did leave its archive, which agrees with the 0 left in the tally.
    EXPECT_FALSE(a.recentFailures[0].stayed);
    EXPECT_EQ(status->archives[2].lastPass, clock_.current) << "scanned, though empty";
    EXPECT_FALSE(status->archives[3].lastPass.isValid()) << "inactive rows are not scanned";

    // The next pass finds nothing new: no journal line, and the file shows the later pass.
    clock_.current = clock_.current.addSecs(60);
    ::testing::internal::CaptureStderr();
    runPass();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadPassStatus(PassStatusPathIn(codeFolder_), &error)->archives[0].lastPass, clock_.current);
}

TEST_F(PassStatusTest, TheStatusCommandPrintsTheTableOrSaysWhyNot) {
    startScanner();
    ::testing::internal::CaptureStderr();
    // Before the first pass there is no status file. The command then returns 1 and names the file
    // on stderr.
    EXPECT_EQ(PrintPassStatus(), 1) << "no pass yet";
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Quillo.status.json"), std::string::npos);

    ::testing::internal::CaptureStderr();
    // This journal is captured only to keep it out of the test's output, and the text is dropped.
    runPass();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(PrintPassStatus(), 0);
    const QString table = QString::fromStdString(::testing::internal::GetCapturedStdout());
    const QStringList lines = table.split(u'\n');
    // The heading is at index 2 and A's row at index 3, so four archives reach index 6 and need at
    // least seven lines.
    ASSERT_GE(lines.size(), 7) << table.toStdString();
    EXPECT_EQ(lines[0], u"written 2026-12-16 12:00:00, next pass 2026-12-16 12:01:00"_s);
    EXPECT_TRUE(lines[2].startsWith(u"ARCHIVE  ACTIVE  METHOD    VERSION  DONE  LAST PASS"_s))
        << lines[2].toStdString();
    // simplified() folds the column padding into single spaces, so the checks do not depend on
    // column widths. The DONE value between the two checks is left open.
    const QString a = lines[3].simplified();
    EXPECT_TRUE(a.startsWith(u"A yes FILEDROP 1.0-3 "_s)) << a.toStdString();
    EXPECT_TRUE(a.endsWith(u" 2026-12-16 12:00:00 1 1 0 "_s + target_)) << a.toStdString();
    EXPECT_TRUE(table.contains(u"B: last failure: "_s));
    EXPECT_TRUE(table.contains(u"A: last failed mails (hand them over again: mailstore mv A/Fehler A --all):\n"
                               u"  2026-12-16 12:00:00  \"Gruss\" nach Fehler: Kein Anhang - Wird nicht bearbeitet"_s))
        << table.toStdString();
}

// What a terminal would act on: every control character but the line feed.
bool HoldsControlCharacters(const QString& text) {
    // The category covers the C1 range as well as the characters below the space, so U+009B
    // counts, and so does a carriage return.
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c != u'\n' && c.category() == QChar::Other_Control; });
}

TEST_F(PassStatusTest, APluginAnswerQuotingAMailReachesTheJournalTheStatusFileAndTheTableEscaped) {
    installPlugin(QString::fromUtf8(TEST_PLUGIN_DIR) + u"/PROBEMOD.dll"_s);
    writeControl({{u"A"_s, target_, u"PROBEMOD"_s, u"1"_s}});
    // The answer holds escape sequences, a line break followed by text shaped like a count line of
    // the journal, and U+009B as its two UTF-8 bytes. The mail counts as failed, and the leading
    // minus is not part of the reason shown later.
    qputenv("PROBEMOD_RESULT", "-Betreff \"\x1b]0;owned-title\x07\x1b[2J\"\r\nA: 9 Erledigt\xc2\x9b");
    startScanner();
    ::testing::internal::CaptureStderr();
    runPass();
    const QString journal = QString::fromStdString(::testing::internal::GetCapturedStderr());
    // The environment belongs to the whole process, so the answer is removed before later tests
    // run. Nothing above can leave the test early through an ASSERT.
    qunsetenv("PROBEMOD_RESULT");
    EXPECT_FALSE(HoldsControlCharacters(journal)) << journal.toStdString();

    // ESC becomes \x1B and BEL \x07, CR LF shrinks to one space, and U+009B is written as its
    // bytes \xC2\x9B. With the line break gone, "A: 9 Erledigt" cannot stand as a line of its own.
    const QString shown = u"Betreff \"\\x1B]0;owned-title\\x07\\x1B[2J\" A: 9 Erledigt\\xC2\\x9B"_s;
    QString error;
    const auto status = ReadPassStatus(PassStatusPathIn(codeFolder_), &error);
    ASSERT_TRUE(status) << error.toStdString();
    // The file already holds the escaped text, and the table below shows the same string, so it is
    // not escaped a second time.
    EXPECT_EQ(status->archives[0].lastFailure, shown);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(PrintPassStatus(), 0);
    const QString table = QString::fromStdString(::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(table.contains(u"A: last failure: "_s + shown)) << table.toStdString();
    EXPECT_FALSE(HoldsControlCharacters(table)) << table.toStdString();
}

} // namespace
} // namespace quillo::scanner::testing
