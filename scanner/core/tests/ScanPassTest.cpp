/*
 * Checks what a pass does around the archives: which rows it scans and in what order, what it
 * shows meanwhile and how it ends. The control and settings files are changed, removed or spoiled
 * to see when the scanner reads them again and what it keeps if it cannot. Other tests close the
 * scanner, by request during a pass or by the daily down time, or give it counters it cannot read.
 * The view goes on recording over a whole test, so the tests clear its lists or compare with an
 * earlier count.
 */
#include "ScannerFixture.h"

#include "quillo/CodeFolder.h"
#include "quillo/Hive.h"
#include "quillo/Registry.h"

#include <QFile>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

class ScanPassTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
        target_ = folder(u"ziel"_s);
    }
    // Active archives with one mail each that FILEDROP refuses (no attachment), and an inactive row.
    void threeRows() {
        // B gets its mail too, so that a test can see it left alone while the row is inactive, or
        // moved once the row is switched on.
        for (const QString& archive : {u"A"_s, u"B"_s, u"C"_s}) {
            makeArchive(archive);
            deliver(archive, Mail(u"Post"_s));
        }
        writeControl({{u"A"_s, target_, u"FILEDROP"_s, u"1"_s},
                      {u"B"_s, target_, u"FILEDROP"_s, u"0"_s},
                      {u"C"_s, target_, u"FILEDROP"_s, u"1"_s}});
    }
    qsizetype callsOf(const QString& name) const { return view_.calls.count(name); }

    QString target_;
};

TEST_F(ScanPassTest, APassScansTheActiveRowsInOrderWithTheTickTimerOff) {
    threeRows();
    startScanner();
    view_.statuses.clear();
    view_.calls.clear();
    runPass();

    EXPECT_EQ(view_.statuses,
              (QStringList{u" Scan läuft "_s, u" Scan: A läuft "_s, QString(), u" Scan: C läuft "_s,
                           QString(), u" noch max. 60 sec bis zum nächsten Scan "_s}));
    // The tick timer goes off before the first pending events are processed and on again at the
    // very end, so that no timer tick falls into a running pass.
    EXPECT_EQ(view_.calls,
              (QStringList{u"tickTimerOff"_s, u"processPendingEvents"_s, u"processPendingEvents"_s,
                           u"processPendingEvents"_s, u"tickTimerOn"_s}));
    // Rows are numbered from 1 with inactive ones counted in, so C is row 3.
    EXPECT_EQ(view_.marks,
              (QList<RecordingView::Mark>{
                  {1, true, u"0"_s}, {1, false, u"0 + 1"_s}, {3, true, u"0"_s}, {3, false, u"0 + 1"_s}}));
    EXPECT_EQ(subjects(u"B"_s), QStringList{u"Post"_s}) << "inactive rows are not scanned";

    view_.statuses.clear();
    scanner_->tick();
    // One tick takes 6 seconds off the countdown, so 60 seconds are ten ticks.
    EXPECT_EQ(view_.statuses, QStringList{u" noch max. 54 sec bis zum nächsten Scan "_s});
}

TEST_F(ScanPassTest, ChangedFilesAreReadAgainBeforeThePassAndUnchangedOnesAreNot) {
    threeRows();
    startScanner();
    runPass();
    EXPECT_EQ(callsOf(u"showDefinitions"_s), 1);

    writeControl({{u"A"_s, target_, u"FILEDROP"_s, u"1"_s}});
    // The new file may be written within the same clock step as the old one; five seconds more
    // make the change visible in the modification time.
    touch(ControlFilePathIn(codeFolder_), 5);
    writeSettings({0, {}, 0});
    touch(SettingsFilePathIn(codeFolder_), 5);
    runPass();
    EXPECT_EQ(callsOf(u"showDefinitions"_s), 2);
    EXPECT_EQ(view_.grid.size(), 1);
    EXPECT_EQ(view_.intervalText, u"0"_s);
    EXPECT_EQ(view_.statuses.last(), u" noch max. 0 sec bis zum nächsten Scan "_s);
    // The first pass moved A's mail to Fehler and left the counter at 1, so this one finds nothing
    // to add.
    EXPECT_EQ(view_.marks.last(), (RecordingView::Mark{1, false, u"1 + 0"_s}));

    scanner_->tick(); // interval 0: every tick is a pass
    EXPECT_EQ(callsOf(u"showDefinitions"_s), 2);
    EXPECT_TRUE(ui_.shown.empty());
}

// Runs `save` and puts the file's modification time back as it was: two saves within one 2-second
// step of a FAT or SMB folder look like that.
void KeepingTheModificationTime(const QString& path, const std::function<void()>& save) {
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
    save();
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size) << "the same size, so that only the file's identity tells";
}

TEST_F(ScanPassTest, ASaveThatLeavesSizeAndModificationTimeAsTheyWereIsStillRead) {
    threeRows();
    writeSettings({20, {}, 0});
    startScanner();
    runPass();
    // The settings hold ten times the number shown: 20 appears as 2, and 30 further down as 3.
    ASSERT_EQ(view_.intervalText, u"2"_s);

    // B and C swap their flags, 0 for 1 and 1 for 0, so the file keeps its length.
    KeepingTheModificationTime(ControlFilePathIn(codeFolder_), [this] {
        writeControl({{u"A"_s, target_, u"FILEDROP"_s, u"1"_s},
                      {u"B"_s, target_, u"FILEDROP"_s, u"1"_s},
                      {u"C"_s, target_, u"FILEDROP"_s, u"0"_s}});
    });
    KeepingTheModificationTime(SettingsFilePathIn(codeFolder_), [this] { writeSettings({30, {}, 0}); });
    runPass();
    EXPECT_EQ(view_.intervalText, u"3"_s);
    ASSERT_EQ(view_.grid.size(), 3);
    EXPECT_TRUE(view_.grid[1].active);
    EXPECT_FALSE(view_.grid[2].active);
    EXPECT_EQ(subjects(u"B"_s), QStringList{}) << "the row now active is scanned";
}

TEST_F(ScanPassTest, VanishedFilesAreReportedAndTheScannerGoesOn) {
    threeRows();
    writeSettings({50, {std::nullopt, QTime(2, 0)}, 1});
    startScanner();
    ASSERT_TRUE(QFile::remove(ControlFilePathIn(codeFolder_)));
    ASSERT_TRUE(QFile::remove(SettingsFilePathIn(codeFolder_)));
    runPass();

    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_EQ(scanner_->definitions().size(), 3) << "the rows read last stay";
    EXPECT_EQ(scanner_->settings(), (QuilloSettings{50, {}, 0})) << "defaults, the interval kept";
    ASSERT_EQ(view_.problems.size(), 2);
    EXPECT_TRUE(view_.problems[0].startsWith(SettingsFilePathIn(codeFolder_) + u" fehlt"_s));
    EXPECT_TRUE(view_.problems[1].startsWith(ControlFilePathIn(codeFolder_) + u" fehlt"_s));

    writeControl({{u"A"_s, target_, u"FILEDROP"_s, u"1"_s}});
    // The settings file is still missing in this pass, but its absence has been reported and is
    // not repeated.
    runPass();
    EXPECT_EQ(view_.problems.size(), 2) << "reported once";
    EXPECT_EQ(scanner_->definitions().size(), 1) << "read again once it is back";
}

TEST_F(ScanPassTest, AWindowClosedDuringAPassClosesOnceThePassHasEnded) {
    threeRows();
    startScanner();
    EXPECT_TRUE(scanner_->requestClose()) << "no pass: close at once";
    // Plays a user who closes the window while the pass handles pending events, after the status
    // of A is shown and before A is scanned. The request returns false there, but it is
    // remembered, and the pass closes the windows itself.
    view_.onPendingEvents = [this] {
        if (view_.statuses.last() == u" Scan: A läuft "_s) {
            EXPECT_FALSE(scanner_->requestClose());
        }
    };
    view_.calls.clear();
    runPass();

    // A was marked at the start and nothing more: its mail stays, C is not reached, and the timer
    // stays off because the windows close instead.
    EXPECT_EQ(view_.marks, (QList<RecordingView::Mark>{{1, true, u"0"_s}}));
    EXPECT_EQ(subjects(u"A"_s), QStringList{u"Post"_s}) << "the archive was not started";
    EXPECT_EQ(view_.calls.last(), u"closeAllWindows"_s);
    EXPECT_EQ(callsOf(u"tickTimerOn"_s), 0);
    EXPECT_TRUE(scanner_->ended());
    EXPECT_FALSE(scanner_->endedAtDownTime());
}

TEST_F(ScanPassTest, TheDownTimeClosesTheWindowsOnATick) {
    writeControl({});
    writeSettings({10, {std::nullopt, QTime(2, 0)}, 1});
    startScanner();
    // A tick at 02:00:59 still falls into the minute of the down time and closes nothing; the one
    // at 02:01:00 does.
    clock_.current.setTime(QTime(2, 0, 59));
    scanner_->tick();
    EXPECT_EQ(callsOf(u"closeAllWindows"_s), 0);
    runPass();
    clock_.current.setTime(QTime(2, 1, 0));
    scanner_->tick();
    EXPECT_EQ(callsOf(u"closeAllWindows"_s), 1);
    EXPECT_TRUE(scanner_->ended());
    EXPECT_TRUE(scanner_->endedAtDownTime());
}

TEST_F(ScanPassTest, ADownTimeThatCannotBeReadSwitchesTheShutDownOffAndSaysSo) {
    // Readable times are tried half an hour later, where a tick must close the windows. Unreadable
    // ones are tried where a wrong reading would close them: at 00:30 for a text taken as
    // midnight, at 14:30 for 2:00 PM under the German locale.
    const struct {
        const char* locale;
        const char* downTime;
        QTime tickAt;
        bool ends;
    } cases[] = {
        {"de_DE", "02:00:00", QTime(2, 30), true},    {"de_DE", "02:00", QTime(2, 30), true},
        {"de_DE", "gegen zwei", QTime(0, 30), false}, // not midnight: a time nobody chose
        {"de_DE", "", QTime(0, 30), false},           {"de_DE", "25:00", QTime(0, 30), false},
        {"de_DE", "2:00 PM", QTime(14, 30), false},   {"en_US", "2:00 PM", QTime(14, 30), true},
        {"en_US", "14:00", QTime(14, 30), true},      {"en_US", "14:00:00", QTime(14, 30), true},
        {"ar_EG", "14:00", QTime(14, 30), true}, // its own form has other digits
    };
    writeControl({});
    const QString settingsFile = SettingsFilePathIn(codeFolder_);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " DownTime = " + c.downTime);
        // Set before startScanner() reads the file, as the default locale has a say in which forms
        // of a time are accepted. TearDown() puts the default back.
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        QFile file(settingsFile);
        // Written by hand because writeSettings() takes times already parsed and could not produce
        // a text such as "gegen zwei". DownTime stands on the second line, which the report names
        // as Zeile 2.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ScanInterval = 1\r\nDownTime = " + QByteArray(c.downTime) +
                   "\r\nDoDownAtDownTime = 1\r\n");
        file.close();
        view_.problems.clear();
        const qsizetype closedBefore = callsOf(u"closeAllWindows"_s);
        clock_.current.setTime(c.tickAt);
        startScanner();
        scanner_->tick();

        EXPECT_EQ(callsOf(u"closeAllWindows"_s) - closedBefore, c.ends ? 1 : 0);
        EXPECT_EQ(scanner_->settings().doDownAtDownTime, c.ends ? 1 : 0);
        if (c.ends) {
            EXPECT_TRUE(view_.problems.isEmpty()) << view_.problems.join(u'|').toStdString();
        } else {
            ASSERT_EQ(view_.problems.size(), 1);
            EXPECT_EQ(view_.problems[0], settingsFile + u": Zeile 2: DownTime = "_s +
                                             QString::fromUtf8(c.downTime) +
                                             u" ist keine Uhrzeit wie 22:00 oder 22:00:00; die tägliche "
                                             u"Selbstbeendigung ist ausgeschaltet"_s);
        }
    }
    EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(ScanPassTest, AnUnreadableDownTimeIsReportedAgainAtEveryRead) {
    writeControl({});
    QFile file(SettingsFilePathIn(codeFolder_));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DownTime = bald\r\nDoDownAtDownTime = 1\r\n");
    file.close();
    startScanner();
    ASSERT_EQ(view_.problems.size(), 1);
    EXPECT_EQ(view_.messagePanel, view_.problems[0]) << "it stands in the status bar until the first tick";
    runPass();
    EXPECT_EQ(view_.problems.size(), 1) << "an unchanged file is not read again";
    // The same text with a later modification time counts as a changed file, so it is read and
    // reported again.
    touch(SettingsFilePathIn(codeFolder_), 5);
    runPass();
    EXPECT_EQ(view_.problems.size(), 2);
    EXPECT_EQ(view_.problems[1], view_.problems[0]);
}

TEST_F(ScanPassTest, RowsWithoutAnArchiveNameCountZeroAndLeaveTheStoreAlone) {
    makeArchive(u"A"_s);
    QFile control(ControlFilePathIn(codeFolder_));
    ASSERT_TRUE(control.open(QIODevice::WriteOnly));
    const QByteArray target = target_.toLocal8Bit();
    // Below the header the blank line becomes row 1, the quoted empty name row 2, the name made of
    // blanks row 3 and A row 4. Rows 1 and 2 are not active.
    control.write("ARCHIV;ZIEL;METHODE;AKTIV\r\n\r\n\"\";" + target + ";FILEDROP;0\r\n   ;" + target +
                  ";FILEDROP;1\r\nA;" + target + ";FILEDROP;1\r\n");
    control.close();
    startScanner();

    ASSERT_EQ(view_.grid.size(), 4);
    for (const DefinitionRowView& row : std::as_const(view_.grid))
        EXPECT_EQ(row.doneCount, u"0"_s) << row.archive.toStdString();
    EXPECT_TRUE(view_.problems.isEmpty()) << view_.problems.join(u'|').toStdString();

    runPass();
    EXPECT_TRUE(view_.problems.isEmpty()) << view_.problems.join(u'|').toStdString();
    // Row 3 is active, so the pass tries it and shows FEHLER-2 without reporting a problem; A has
    // no mails and ends as 0 + 0.
    EXPECT_EQ(view_.marks,
              (QList<RecordingView::Mark>{
                  {3, true, u"0"_s}, {3, false, u"FEHLER-2"_s}, {4, true, u"0"_s}, {4, false, u"0 + 0"_s}}));
    QList<hive::NamedValue> counters;
    ASSERT_EQ(hive::openUserHive()->listValues(u"SOFTWARE\\Ambervale\\Quillo\\Done"_s, counters), hive::Ok);
    // A's counter is written even though nothing was added, while the nameless row leaves no value
    // behind.
    ASSERT_EQ(counters.size(), 1);
    EXPECT_EQ(counters[0].name, u"A"_s);
}

TEST_F(ScanPassTest, DoneCountersThatCannotBeReadAreReportedAndNeverOverwritten) {
    threeRows();
    // A holds a string that is no number: it counts as 0, and the pass replaces it with 1.
    SaveRegSetting(u"Quillo"_s, u"Done"_s, u"A"_s, u"kein Zähler"_s);
    const auto hive = hive::openUserHive();
    // C holds a dword, which the scanner cannot read as a counter. The old count is then unknown,
    // so it shows as ? and the pass must leave the 7 as it is.
    ASSERT_EQ(hive->writeValue(u"SOFTWARE\\Ambervale\\Quillo\\Done"_s, u"C"_s, hive::Value::dword(7)),
              hive::Ok);
    startScanner();
    ASSERT_EQ(view_.grid.size(), 3);
    EXPECT_EQ(view_.grid[0].doneCount, u"0"_s);
    EXPECT_EQ(view_.grid[2].doneCount, u"?"_s);
    // The counters were already read at the start; dropping what was reported then makes the one
    // problem below come from the pass.
    view_.problems.clear();
    runPass();

    EXPECT_EQ(view_.marks,
              (QList<RecordingView::Mark>{
                  {1, true, u"0"_s}, {1, false, u"0 + 1"_s}, {3, true, u"?"_s}, {3, false, u"? + 1"_s}}));
    EXPECT_EQ(GetRegSetting(u"Quillo"_s, u"Done"_s, u"A"_s, QString()), u"1"_s);
    hive::Value stillThere;
    ASSERT_EQ(hive->readValue(u"SOFTWARE\\Ambervale\\Quillo\\Done"_s, u"C"_s, stillThere), hive::Ok);
    EXPECT_EQ(stillThere, hive::Value::dword(7));
    ASSERT_EQ(view_.problems.size(), 1);
    EXPECT_TRUE(view_.problems[0].startsWith(u"Zählerstand von C konnte nicht gelesen werden: "_s))
        << view_.problems[0].toStdString();
    EXPECT_TRUE(ui_.shown.empty());
}

} // namespace
} // namespace quillo::scanner::testing
