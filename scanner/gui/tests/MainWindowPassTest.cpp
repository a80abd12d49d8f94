/*
 * Runs whole passes of the main window over a mail store that is built anew for each test. The
 * fixture lets the store tool make an archive and deliver mails, puts the export library and a
 * control file into the store's code folder, then loads and shows the window. The tests call the
 * timer slot directly instead of waiting for it, and read the outcome from the grid, the status
 * panels, the export folder and the stored settings.
 */
#include "MainWindow.h"

#include "quillo/CodeFolder.h"
#include "quillo/ControlFile.h"
#include "quillo/Registry.h"
#include "quillo/ScriptedUi.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;

namespace {

// The demo's four entries in the archive "Rechnungen": two invoices with attachments, a mail
// without one, and a note of another kind.
class MainWindowPassTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The store tool inherits this environment, so both variables must stand before its first
        // run. The window member already exists by now, but load() comes later.
        qputenv("DAVID_ROOT", dir.filePath("store").toUtf8());
        qputenv("QUILLO_HIVE", dir.filePath("hive.sqlite3").toUtf8());
        storeTool({"init"});
        storeTool({"mkarchive", "Rechnungen"});
        const QDir mails(DEMO_MAILS);
        storeTool({"deliver", "Rechnungen", mails.filePath("rechnung-0147.eml"),
                   mails.filePath("rechnung-0152.eml"), mails.filePath("anfrage-ohne-anhang.eml")});
        storeTool({"deliver", "--kind", "5", "Rechnungen", mails.filePath("telefonnotiz.eml")});
        const QString code = quillo::CodeFolderFor(dir.filePath("store"));
        ASSERT_TRUE(QDir().mkpath(code));
        ASSERT_TRUE(QFile::copy(FILEDROP_LIBRARY, QDir(code).filePath("FILEDROP.dll")));
        target = dir.filePath("export");
        ASSERT_TRUE(QDir().mkpath(target));
        // Both definitions share the export folder and the library. The tests count on the second
        // one, "Werbung", being the inactive row.
        ASSERT_TRUE(quillo::WriteControlFile(
                        quillo::ControlFilePathIn(code),
                        {{"Rechnungen", target, "FILEDROP", "1"}, {"Werbung", target, "FILEDROP", "0"}})
                        .ok);
        window.load(QString());
        window.show();
    }

    void storeTool(const QStringList& arguments) {
        QProcess tool;
        // With merged channels the failure message below also carries what the tool wrote to its
        // error output.
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(MAILSTORE_TOOL, arguments);
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0)
            << arguments.join(' ').toStdString() << ": " << tool.readAll().toStdString();
    }

    // Rows count from 1 here and columns from 0, so cell(1, 1) reads item(0, 1). Direct item()
    // calls in the tests count both from 0: item(1, 0) is the second definition.
    QString cell(int row, int column) const { return window.grid()->item(row - 1, column)->text(); }
    QString status() const { return window.statusPanels()->panelText("Meldung"); }
    bool placementStored() const {
        return !quillo::GetRegSetting("Quillo", "QuilloWindow", "Width", "").isEmpty();
    }

    // Members are destroyed in reverse order, so the window goes before the clock and the scripted
    // UI it was given, and the folder goes last.
    QTemporaryDir dir;
    QString target;
    quillo::testing::ScriptedUi ui;
    SystemClock clock;
    MainWindow window{ui, clock};
};

TEST_F(MainWindowPassTest, LoadShowsTheDefinitionsAndStartsTheTimers) {
    ASSERT_EQ(window.grid()->rowCount(), 2);
    EXPECT_EQ(cell(1, 1), "Rechnungen");
    EXPECT_EQ(window.grid()->item(1, 0)->background().color(), QColor(255, 128, 128));
    EXPECT_EQ(window.intervalBox()->text(), "1");
    EXPECT_EQ(status(), " noch max. 6 sec bis zum ersten Scan ");
    EXPECT_TRUE(window.statusPanels()->panelText("Version").startsWith("Quillo 2.3-49 "));
    EXPECT_TRUE(window.findChild<QTimer*>("tmrStart")->isActive());
    EXPECT_TRUE(window.findChild<QTimer*>("tmr6Seconds")->isActive());
}

TEST_F(MainWindowPassTest, ATickRunsThePassIntoTheGridAndStatusBar) {
    QSignalSpy passes(&window, &MainWindow::passEnded);
    window.tmr6Seconds_Timer();
    // The slot returns only after the pass, so the signal can be counted without running an event
    // loop.
    EXPECT_EQ(passes.count(), 1);
    EXPECT_EQ(cell(1, 0), "");
    EXPECT_EQ(window.grid()->item(0, 0)->background().color(), QColor(0, 255, 0));
    // The 4 matches the entries SetUp delivered: three mails and one note.
    EXPECT_EQ(cell(1, 5), "0 + 4");
    EXPECT_EQ(cell(2, 5), "0"); // the inactive row is not scanned
    EXPECT_EQ(status(), " noch max. 60 sec bis zum nächsten Scan ");
    EXPECT_TRUE(window.findChild<QTimer*>("tmr6Seconds")->isActive());
    EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), 3);
}

TEST_F(MainWindowPassTest, AWindowClosedDuringAPassClosesOnceThePassHasEnded) {
    // Arrives while the pass lets the window system run its pending events.
    QCoreApplication::postEvent(&window, new QCloseEvent);
    window.tmr6Seconds_Timer();
    EXPECT_FALSE(window.scanner().passRunning());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(placementStored());
}

TEST_F(MainWindowPassTest, AShutdownRequestWhileIdleClosesEveryWindowAndStoresThePlacement) {
    window.StatusBar_PanelClick("Version");
    ASSERT_TRUE(window.versionsList()->isVisible());
    window.requestShutdown();
    EXPECT_FALSE(window.isVisible());
    // A closed list may be gone already or only hidden with its deletion still pending; both count
    // as closed.
    EXPECT_TRUE(window.versionsList() == nullptr || !window.versionsList()->isVisible());
    EXPECT_TRUE(placementStored());
}

} // namespace
