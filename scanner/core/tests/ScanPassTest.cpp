#include "ScannerFixture.h"

#include "quillo/CodeFolder.h"
#include "quillo/Hive.h"
#include "quillo/Registry.h"

#include <QFile>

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
    EXPECT_EQ(view_.calls,
              (QStringList{u"tickTimerOff"_s, u"processPendingEvents"_s, u"processPendingEvents"_s,
                           u"processPendingEvents"_s, u"tickTimerOn"_s}));
    EXPECT_EQ(view_.marks,
              (QList<RecordingView::Mark>{
                  {1, true, u"0"_s}, {1, false, u"0 + 1"_s}, {3, true, u"0"_s}, {3, false, u"0 + 1"_s}}));
    EXPECT_EQ(subjects(u"B"_s), QStringList{u"Post"_s}) << "inactive rows are not scanned";

    view_.statuses.clear();
    scanner_->tick();
    EXPECT_EQ(view_.statuses, QStringList{u" noch max. 54 sec bis zum nächsten Scan "_s});
}

TEST_F(ScanPassTest, ChangedFilesAreReadAgainBeforeThePassAndUnchangedOnesAreNot) {
    threeRows();
    startScanner();
    runPass();
    EXPECT_EQ(callsOf(u"showDefinitions"_s), 1);

    writeControl({{u"A"_s, target_, u"FILEDROP"_s, u"1"_s}});
    touch(ControlFilePathIn(codeFolder_), 5);
    writeSettings({0, {}, 0});
    touch(SettingsFilePathIn(codeFolder_), 5);
    runPass();
    EXPECT_EQ(callsOf(u"showDefinitions"_s), 2);
    EXPECT_EQ(view_.grid.size(), 1);
    EXPECT_EQ(view_.intervalText, u"0"_s);
    EXPECT_EQ(view_.statuses.last(), u" noch max. 0 sec bis zum nächsten Scan "_s);
    EXPECT_EQ(view_.marks.last(), (RecordingView::Mark{1, false, u"1 + 0"_s}));

    scanner_->tick(); // interval 0: every tick is a pass
    EXPECT_EQ(callsOf(u"showDefinitions"_s), 2);
    EXPECT_TRUE(ui_.shown.empty());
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
    runPass();
    EXPECT_EQ(view_.problems.size(), 2) << "reported once";
    EXPECT_EQ(scanner_->definitions().size(), 1) << "read again once it is back";
}

TEST_F(ScanPassTest, AWindowClosedDuringAPassClosesOnceThePassHasEnded) {
    threeRows();
    startScanner();
    EXPECT_TRUE(scanner_->requestClose()) << "no pass: close at once";
    view_.onPendingEvents = [this] {
        if (view_.statuses.last() == u" Scan: A läuft "_s) {
            EXPECT_FALSE(scanner_->requestClose());
        }
    };
    view_.calls.clear();
    runPass();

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

TEST_F(ScanPassTest, DoneCountersThatCannotBeReadAreReportedAndNeverOverwritten) {
    threeRows();
    SaveRegSetting(u"Quillo"_s, u"Done"_s, u"A"_s, u"kein Zähler"_s);
    const auto hive = hive::openUserHive();
    ASSERT_EQ(hive->writeValue(u"SOFTWARE\\Ambervale\\Quillo\\Done"_s, u"C"_s, hive::Value::dword(7)),
              hive::Ok);
    startScanner();
    ASSERT_EQ(view_.grid.size(), 3);
    EXPECT_EQ(view_.grid[0].doneCount, u"0"_s);
    EXPECT_EQ(view_.grid[2].doneCount, u"?"_s);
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
