/*
 * Checks the main window's layout, status panels, version list and stored placement without a mail
 * store. The fixture fills the grid with two definitions by hand, under a fixed clock and German
 * regional settings, and gives each test its own settings hive. Sizes are written in twips and
 * compared in pixels through Pixels(). Tests that need a second window, such as one reopened after
 * a close, build it from the same UI and clock, so it reads the hive the first one wrote.
 */
#include "MainWindow.h"
#include "SplashWindow.h"
#include "Twips.h"

#include "quillo/Registry.h"
#include "quillo/ScriptedUi.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;

namespace {

// The panels derive "09:26" and "14.03.26" from this moment, so the expected texts hold on any
// day.
class FixedClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)); }
};

// German regional settings for the window's whole life: its clock panels are filled at creation.
struct GermanRegionalFormat {
    GermanRegionalFormat() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // The default locale belongs to the process, so it is put back for the tests that follow.
    ~GermanRegionalFormat() { QLocale::setDefault(QLocale::system()); }
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        qputenv("QUILLO_HIVE", hiveDir.filePath("hive.sqlite3").toUtf8());
        // The second definition is inactive, so both kinds of row are present.
        window.showDefinitions({{"Eingang", "/srv/rechnungen", "FILEDROP", "3.1.0", "12", true},
                                {"Archiv alt", "/srv/alt", "FILEDROP", "3.1.0", "0", false}});
        window.show();
    }

    // Resizes to an outer size in twips and lets the window lay itself out.
    void resizeOuter(int width, int height) {
        SetOuterSizeTwips(window, width, height);
        window.Form_Resize();
    }

    QWidget* child(const char* name) const { return window.findChild<QWidget*>(name); }

    // The order matters: the locale must be set before the window is constructed, and the window
    // takes references to the UI and the clock declared above it.
    GermanRegionalFormat german;
    QTemporaryDir hiveDir;
    quillo::testing::ScriptedUi ui;
    FixedClock clock;
    MainWindow window{ui, clock};
};

struct ResizeCase {
    int width, height; // outer, twips
    int gridW, gridH;  // twips
};

TEST_F(MainWindowTest, ResizingFitsTheGridAndKeepsTheIntervalControlsAtItsRightEdge) {
    // grid width = outer - 400; grid height = outer - 600 - 200 - 375 (status bar) - 100
    for (const ResizeCase& c : {ResizeCase{12540, 7605, 12140, 6330}, ResizeCase{9000, 6000, 8600, 4725},
                                ResizeCase{15000, 9000, 14600, 7725}}) {
        // For the first case the width is 12540 - 400 = 12140 and the height 7605 - 600 - 200 -
        // 375 - 100 = 6330.
        resizeOuter(c.width, c.height);
        SCOPED_TRACE(c.width);
        const QRect grid = window.grid()->geometry();
        EXPECT_EQ(grid.topLeft(), QPoint(Pixels(120), Pixels(600)));
        EXPECT_EQ(grid.width(), Pixels(c.gridW));
        EXPECT_EQ(grid.height(), Pixels(c.gridH));
        const QWidget* lblMin = child("lblMin");
        const QWidget* txtInterval = child("txtInterval");
        const QWidget* lblInterval = child("lblInterval");
        // QRect::right() is x + width - 1, hence the added or subtracted 1 in these three checks.
        // The tolerance of one pixel covers rounding: at 15 twips to the pixel, a gap of 100 twips
        // is 6.67 pixels.
        EXPECT_NEAR(lblMin->geometry().right() + 1, grid.right() + 1, 1);
        EXPECT_NEAR(lblMin->x() - txtInterval->geometry().right() - 1, Pixels(100), 1);
        EXPECT_NEAR(txtInterval->x() - lblInterval->geometry().right() - 1, Pixels(100), 1);
        EXPECT_EQ(lblMin->y(), Pixels(240)); // vertical places stay
        EXPECT_EQ(txtInterval->y(), Pixels(195));
    }
}

TEST_F(MainWindowTest, ColumnsShareTheGridWidthAfterAResize) {
    resizeOuter(12540, 7605);
    int sum = 0;
    for (int column = 0; column < 6; ++column)
        sum += window.grid()->columnWidth(column);
    // The six columns share the grid width less 50 twips. Each is rounded to whole pixels on its
    // own, so the sum may be off by one pixel per column.
    EXPECT_NEAR(sum, Pixels(12140 - 50), 6);
}

TEST_F(MainWindowTest, NothingMovesWhileMinimised) {
    resizeOuter(12540, 7605);
    const QRect before = window.grid()->geometry();
    window.setWindowState(Qt::WindowMinimized);
    // The size really changes here, so a layout that ignored the minimised state would move the
    // grid and fail the comparison.
    window.resize(300, 200);
    window.Form_Resize();
    EXPECT_EQ(window.grid()->geometry(), before);
}

TEST_F(MainWindowTest, StatusPanelsShowMessageVersionTimeAndDate) {
    window.setStatusMessage(" noch max. 6 sec bis zum ersten Scan ");
    window.setVersionText("Quillo 2.3-49 8.0 /srv/david");
    window.showInterval("1.5");
    const StatusPanels* panels = window.statusPanels();
    EXPECT_EQ(panels->panelText("Meldung"), " noch max. 6 sec bis zum ersten Scan ");
    EXPECT_EQ(panels->panelText("Version"), "Quillo 2.3-49 8.0 /srv/david");
    EXPECT_EQ(panels->panelText("Zeit"), "09:26");
    EXPECT_EQ(panels->panelText("Datum"), "14.03.26");
    EXPECT_EQ(window.intervalBox()->text(), "1.5");
    EXPECT_TRUE(window.intervalBox()->isReadOnly());
}

TEST_F(MainWindowTest, LongStatusTextsAreElidedAndNeitherWidenTheWindowNorKeepItFromShrinking) {
    resizeOuter(9000, 6000);
    const QString scanning =
        " Scan: " + QString("Eingangsrechnungen Niederlassung Süd ").repeated(8) + "läuft ";
    const QString version = "Quillo 2.3-49 8.0 /srv/" + QString("david/").repeated(30);
    window.setStatusMessage(scanning);
    window.setVersionText(version);
    // Without an event loop the layout requests posted by the new texts would still be waiting,
    // and the size check would prove nothing.
    QCoreApplication::sendPostedEvents(); // the layout takes the new texts
    EXPECT_EQ(OuterSizeTwips(window), QSize(9000, 6000));

    // Half the former size: a panel that demanded room for its full text would hold the window
    // wider than 4500.
    resizeOuter(4500, 3000);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(OuterSizeTwips(window).width(), 4500);
    EXPECT_LE(window.statusPanels()->geometry().right(), window.width());
    for (const auto& [key, text] : {std::pair{"Meldung", scanning}, std::pair{"Version", version}}) {
        const StatusPanel* panel = window.statusPanels()->panel(key);
        // The panel keeps the full text for panelText() and the tooltip, while text() is the
        // shortened form on screen, marked by the ellipsis U+2026.
        EXPECT_EQ(window.statusPanels()->panelText(key), text) << key;
        EXPECT_TRUE(panel->text().contains(QChar(0x2026))) << key << ": " << panel->text().toStdString();
        EXPECT_LE(panel->fontMetrics().horizontalAdvance(panel->text()), panel->contentsRect().width())
            << key;
        EXPECT_EQ(panel->toolTip(), text) << key;
    }
}

TEST_F(MainWindowTest, OnlyTheVersionPanelOpensTheVersionListAndAgainAfterItWasClosed) {
    QTest::mouseClick(window.statusPanels()->panel("Meldung"), Qt::LeftButton);
    EXPECT_EQ(window.versionsList(), nullptr);

    QTest::mouseClick(window.statusPanels()->panel("Version"), Qt::LeftButton);
    VersionsListWindow* first = window.versionsList();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    window.StatusBar_PanelClick("VERSION"); // letter case plays no part; the same window shows
    EXPECT_EQ(window.versionsList(), first);

    first->close();
    // Deferred deletions wait for an event loop that does not run here, so they are delivered by
    // hand. Afterwards the window must report null, not a pointer to the deleted list.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.versionsList(), nullptr);
    window.StatusBar_PanelClick("Version");
    EXPECT_NE(window.versionsList(), nullptr);
}

TEST_F(MainWindowTest, StartTimerClosesTheSplash) {
    // Declared before the window that receives its address, so the splash outlives it.
    SplashWindow splash;
    splash.show();
    MainWindow withSplash(ui, clock, &splash);
    withSplash.tmrStart_Timer();
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(MainWindowTest, ClosingStoresPlacementAndGridWidthsAndReopensThere) {
    resizeOuter(9000, 6000);
    // At 15 twips to the pixel this is (100, 50), and the outer size 9000 x 6000 is 600 x 400
    // pixels; the reopened window must have that very rectangle.
    window.move(Pixels(1500), Pixels(750));
    ASSERT_TRUE(window.close());
    EXPECT_EQ(quillo::GetRegSetting("Quillo", "QuilloWindow", "Width", ""), "9000");
    EXPECT_EQ(quillo::GetRegSetting("Quillo", "QuilloWindow", "Height", ""), "6000");
    EXPECT_EQ(quillo::GetRegSetting("Quillo", "QuilloWindow", "Left", ""), "1500");
    EXPECT_EQ(quillo::GetRegSetting("Quillo", "QuilloWindow", "Top", ""), "750");
    // Column widths are stored in twips, converted from the pixel width each column really has.
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(quillo::GetRegSetting("Quillo", "Grid", QStringLiteral("Width%1").arg(column), ""),
                  QString::number(Twips(window.grid()->columnWidth(column))));
    }

    // Reads the same hive the first window wrote when it closed, as the next start of the program
    // would.
    MainWindow reopened(ui, clock);
    reopened.restorePlacement();
    reopened.show();
    EXPECT_EQ(reopened.frameGeometry(), QRect(100, 50, 600, 400));
    EXPECT_EQ(reopened.grid()->width(), Pixels(8600)); // laid out once after restoring
}

// Offscreen, as without a window manager: no frame, so the outer size is the window's size.
void ExpectBuiltInSizeWhereTheWindowSystemPutsIt(const MainWindow& window) {
    // The built-in size is 836 x 507 pixels, cut to the screen in each direction: on a screen 800
    // wide the expected width is 800.
    const QSize screen = window.screen()->size();
    EXPECT_EQ(window.frameGeometry().size(),
              QSize(std::min(Pixels(12540), screen.width()), std::min(Pixels(7605), screen.height())));
    // Qt sets this attribute once a window has been given a position; while it is unset the window
    // system chooses the place.
    EXPECT_FALSE(window.testAttribute(Qt::WA_Moved));
}

TEST_F(MainWindowTest, WithNothingStoredTheWindowOpensAtItsBuiltInSizeWhereTheWindowSystemPutsIt) {
    MainWindow fresh(ui, clock);
    fresh.restorePlacement();
    fresh.show();
    ExpectBuiltInSizeWhereTheWindowSystemPutsIt(fresh);
}

TEST_F(MainWindowTest, AFailingStoreStillOpensTheWindowAtItsBuiltInPlacementAndLetsItClose) {
    QFile blocker(hiveDir.filePath("not-a-folder"));
    // Opening creates the file, empty as it is. The hive path set next runs through it as if it
    // were a folder, so no hive can be made there, whatever rights the user has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    qputenv("QUILLO_HIVE", hiveDir.filePath("not-a-folder/hive.sqlite3").toUtf8());
    MainWindow fresh(ui, clock);
    fresh.restorePlacement();
    fresh.show();
    ExpectBuiltInSizeWhereTheWindowSystemPutsIt(fresh);
    EXPECT_TRUE(fresh.close());
    EXPECT_FALSE(fresh.isVisible());
}

} // namespace
