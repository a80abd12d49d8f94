/*
 * Checks the grid of definitions: its headings, the texts and colours of its rows, the marks of a
 * running scan, refilling and column widths. Each test starts from a fresh grid that SetUp() has
 * filled with the same three definitions. Rows are counted from 1 here, as markScanning() and
 * markScanned() count them.
 */
#include "DefinitionsGrid.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;

namespace {

// The tests address these by position: row 2 is the inactive one, row 3 has an empty version.
QList<DefinitionRowView> ThreeDefinitionsOneInactive() {
    return {
        {"Eingang", "/srv/rechnungen", "FILEDROP", "3.1.0", "12", true},
        {"Archiv alt", "/srv/alt", "FILEDROP", "3.1.0", "0", false},
        {"Post", "/srv/post", "UNBEKANNT", "", "7", true},
    };
}

class DefinitionsGridTest : public testing::Test {
protected:
    void SetUp() override { grid.fill(ThreeDefinitionsOneInactive(), grid.fontMetrics()); }

    // Row 1 is the table's row 0, as the headings are no row of the table. item() gives null for a
    // cell that was never set, so these helpers need every cell filled.
    QString text(int row, int column) const { return grid.item(row - 1, column)->text(); }
    QColor colour(int row, int column) const { return grid.item(row - 1, column)->background().color(); }

    // A widget can only be constructed once a QApplication exists.
    DefinitionsGrid grid;
};

TEST_F(DefinitionsGridTest, HeaderRowNamesTheColumnsWithCountAndVersionRightAligned) {
    const QStringList headers = {"", "Dv-Archiv", "ZielVerzeichnis", "Methode", "Version", "Anzahl"};
    ASSERT_EQ(grid.columnCount(), 6);
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(grid.horizontalHeaderItem(column)->text(), headers[column]) << column;
    for (int column : {4, 5})
        EXPECT_EQ(grid.horizontalHeaderItem(column)->textAlignment(), int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST_F(DefinitionsGridTest, OneRowPerDefinitionWithItsTextsAndActiveColours) {
    ASSERT_EQ(grid.rowCount(), 3); // plus the header row: four rows on screen
    const QStringList expected[3] = {{"", "Eingang", "/srv/rechnungen", "FILEDROP", "3.1.0", "12"},
                                     {"", "Archiv alt", "/srv/alt", "FILEDROP", "3.1.0", "0"},
                                     {"", "Post", "/srv/post", "UNBEKANNT", "", "7"}};
    // Green stands for active and light red for inactive, so only the second row differs.
    const QColor colours[3] = {QColor(0, 255, 0), QColor(255, 128, 128), QColor(0, 255, 0)};
    for (int row = 1; row <= 3; ++row) {
        for (int column = 0; column < 6; ++column) {
            EXPECT_EQ(text(row, column), expected[row - 1][column]) << row << "," << column;
            EXPECT_EQ(colour(row, column), colours[row - 1]) << row << "," << column;
        }
    }
}

TEST_F(DefinitionsGridTest, ScanMarksTheFirstCellYellowThenGreenWithTheCount) {
    grid.markScanning(3, "7");
    EXPECT_EQ(text(3, 0), "Scan");
    EXPECT_EQ(colour(3, 0), QColor(255, 255, 0));
    EXPECT_EQ(text(3, 5), "7");
    EXPECT_EQ(colour(3, 1), QColor(0, 255, 0)); // only the first cell turns yellow

    grid.markScanned(3, "7 + 3");
    EXPECT_EQ(text(3, 0), "");
    EXPECT_EQ(colour(3, 0), QColor(0, 255, 0));
    EXPECT_EQ(text(3, 5), "7 + 3");

    // Row 1 was not marked as scanning before, and the count cell takes an error text just as it
    // takes a number.
    grid.markScanned(1, "FEHLER-2");
    EXPECT_EQ(text(1, 5), "FEHLER-2");
}

TEST_F(DefinitionsGridTest, RefillingReplacesEveryRow) {
    // Leaves a "Scan" text and a yellow cell behind, so that the checks below show fill() removing
    // the marks along with the old rows.
    grid.markScanning(1, "12");
    grid.fill({{"Neu", "/n", "FILEDROP", "3.1.0", "0", true}}, grid.fontMetrics());
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(text(1, 0), "");
    EXPECT_EQ(text(1, 1), "Neu");
    EXPECT_EQ(colour(1, 0), QColor(0, 255, 0));
}

TEST_F(DefinitionsGridTest, ColumnsShareTheUsableWidthByTheirRatios) {
    // 50 of the 9615 twips are kept back, so the six widths should come to about 9565, give or
    // take 90 for rounding.
    grid.applyColumnRatios(9615);
    double sum = 0;
    for (double width : grid.columnWidthsTwips())
        sum += width;
    // Each column is rounded to whole pixels, 15 twips apiece.
    EXPECT_NEAR(sum, 9615 - 50, 6 * 15);
    EXPECT_GT(grid.columnWidth(2), grid.columnWidth(4)); // "/srv/rechnungen" is wider than "Version"
}

} // namespace
