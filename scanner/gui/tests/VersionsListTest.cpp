/*
 * Checks how version entries turn into coloured table rows and how the window shows them. The
 * first two tests compare HistoryRows with rows written out by hand. The window tests then use
 * HistoryRows as the yardstick for the grid, and finally resize the window and measure it in
 * twips.
 */
#include "Twips.h"
#include "VersionHistory.h"
#include "VersionsListWindow.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace quillo::scanner::gui;

namespace {

TEST(VersionHistory, SixEntriesGiveOneRowPerLineColouredByEntry) {
    // Six entries give nine rows because a continuation line gets a row with an empty tag. The
    // colour flips per entry, not per row: the second entry fills rows 1 to 3, all not white.
    const QList<HistoryRow> expected = {
        {"(2.3)-0048", "Prüfen der Bildschirmkoordinaten beim Start.", true},
        {"(2.3)-0042", "Quillo kann sich selbst zeitgesteuert terminieren.", false},
        {"", "Einstellung der 'Downtime' mit QuilloControl", false},
        {"", "Angepasst auf David Zehn", false},
        {"(2.2)-0018", "Quillo prüft Existenz der Zielverzeichnisse zu Beginn", true},
        {"(2.0)-0013",
         "Quillo jetzt als Rahmenprogramm - Verarbeitung in Form von PlugIns dynamisch ergänzbar", false},
        {"(1.0)-0012", "Ausgabedatei ORDER.XML jetzt order.xml", true},
        {"(1.0)-0011", "Splash-Screen mit Hinweis auf Verbindung zum David, Verbindungsfehler abgefangen,",
         false},
        {"", "Versionsübersicht eingebaut", false},
    };
    EXPECT_EQ(HistoryRows(VersionHistory()), expected);
}

TEST(VersionHistory, EntriesBeginningWithAnEmptyLine) {
    // The second of two such entries adds no row of its own and recolours the row before.
    const QList<VersionEntry> entries = {{"a", "\r\nweiter"}, {"b", ""}, {"c", "x"}};
    // Entry a starts white, but its first line is empty, so that row carries no tag. Entry b flips
    // the colour and applies it to "weiter"; c flips it back to white.
    const QList<HistoryRow> expected = {
        {"", "", true},
        {"", "weiter", false},
        {"c", "x", true},
    };
    EXPECT_EQ(HistoryRows(entries), expected);
}

class VersionsListWindowTest : public testing::Test {
protected:
    void SetUp() override { window.show(); }
    VersionsListWindow window;
};

TEST_F(VersionsListWindowTest, ShowsTheHistoryInAlternatingColours) {
    EXPECT_EQ(window.windowTitle(), "Quillo Versionen");
    const QTableWidget* grid = window.grid();
    // Fatal on a mismatch, because the loop below dereferences the items of nine rows.
    ASSERT_EQ(grid->rowCount(), 9);
    EXPECT_EQ(grid->columnWidth(0), Pixels(2200));
    const QColor buttonFace = window.palette().color(QPalette::Button);
    const QList<HistoryRow> rows = HistoryRows(VersionHistory());
    for (int row = 0; row < 9; ++row) {
        EXPECT_EQ(grid->item(row, 0)->text(), rows[row].tag);
        EXPECT_EQ(grid->item(row, 1)->text(), rows[row].text);
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(grid->item(row, column)->background().color(),
                      rows[row].white ? QColor(Qt::white) : buttonFace);
    }
}

TEST_F(VersionsListWindowTest, ShrinkingBelow4000TwipsSpringsBack) {
    struct Case {
        int width, height;
        QSize expected; // twips
    };
    // The expected sizes are whole pixels at 15 twips each: 4000 / 15 rounds to 267 pixels, which
    // is 4005 twips, and 5000 / 15 rounds to 333 pixels, which is 4995.
    for (const Case& c : {Case{2000, 6000, {4005, 6000}}, Case{6000, 1500, {6000, 4005}},
                          Case{3000, 3000, {4005, 4005}}, Case{5000, 4500, {4995, 4500}}}) {
        SetOuterSizeTwips(window, c.width, c.height);
        // The resize has to be handled before the sizes are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(OuterSizeTwips(window), c.expected) << c.width << "x" << c.height;
        const QRect grid = window.grid()->geometry();
        EXPECT_EQ(grid.topLeft(), QPoint(Pixels(80), Pixels(80)));
        // 160 twips are the 80 twip margin on both sides.
        EXPECT_EQ(grid.width(), window.width() - Pixels(160));
        EXPECT_EQ(grid.height(), window.height() - Pixels(160));
    }
}

} // namespace
