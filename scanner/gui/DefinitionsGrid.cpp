/*
 * Shows the definitions as coloured table rows and divides a given width among their columns. fill
 * builds the cells and stores new shares in ratios_; they take effect with the next
 * applyColumnRatios. During a pass markScanning and markScanned change only the state and count
 * cells of one row. Callers count rows from 1 and QTableWidget from 0; cell makes the shift.
 */
#include "DefinitionsGrid.h"

#include "Twips.h"

#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace quillo::scanner::gui {

namespace {
constexpr int kStateColumn = 0;
constexpr int kVersionColumn = 4;
constexpr int kCountColumn = 5;
} // namespace

DefinitionsGrid::DefinitionsGrid(QWidget* parent) : QTableWidget(0, kGridColumns, parent) {
    setObjectName(QStringLiteral("hflDefinitionen"));
    setHorizontalHeaderLabels({QString(), QStringLiteral("Dv-Archiv"), QStringLiteral("ZielVerzeichnis"),
                               QStringLiteral("Methode"), QStringLiteral("Version"),
                               QStringLiteral("Anzahl")});
    // The header items exist only because the labels were set just above; before that
    // horizontalHeaderItem returns null.
    for (int column : {kVersionColumn, kCountColumn})
        horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    verticalHeader()->hide();
    // The colours carry the state; a selection would hide them.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
}

void DefinitionsGrid::fill(const QList<DefinitionRowView>& rows, const QFontMetrics& font) {
    // Unlike clear(), this keeps the header items with their labels and alignment.
    clearContents();
    setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const DefinitionRowView& row = rows[i];
        const QString texts[kGridColumns] = {QString(),  row.archive,       row.targetDir,
                                             row.method, row.pluginVersion, row.doneCount};
        for (int column = 0; column < kGridColumns; ++column)
            setItem(i, column, new QTableWidgetItem(texts[column]));
        // Must follow the setItem calls, since a new item would replace a cell that already had
        // its colour.
        setRowColour(i + 1, row.active ? kActiveColour : kInactiveColour);
    }
    ratios_ = ColumnRatios(rows, [&font](const QString& text) { return font.horizontalAdvance(text); });
}

// Takes a row from 1 and creates a missing item, so callers can use the result without a null
// check. The table owns the item.
QTableWidgetItem* DefinitionsGrid::cell(int row, int column) {
    QTableWidgetItem* found = item(row - 1, column);
    if (!found) {
        found = new QTableWidgetItem;
        setItem(row - 1, column, found);
    }
    return found;
}

void DefinitionsGrid::setRowColour(int row, const QColor& colour) {
    for (int column = 0; column < kGridColumns; ++column)
        cell(row, column)->setBackground(colour);
}

void DefinitionsGrid::markScanning(int row, const QString& count) {
    // Row numbers outside the table are ignored: with 3 rows, 0 and 4 do nothing.
    if (row < 1 || row > rowCount())
        return;
    cell(row, kStateColumn)->setText(QStringLiteral("Scan"));
    cell(row, kStateColumn)->setBackground(kScanningColour);
    cell(row, kCountColumn)->setText(count);
    // Paints at once instead of waiting for the event loop, which may not run again until the pass
    // lets it.
    viewport()->repaint();
}

void DefinitionsGrid::markScanned(int row, const QString& count) {
    if (row < 1 || row > rowCount())
        return;
    cell(row, kStateColumn)->setText(QString());
    // Sets the active colour whatever colour the cell had before the scan.
    cell(row, kStateColumn)->setBackground(kActiveColour);
    cell(row, kCountColumn)->setText(count);
    viewport()->repaint();
}

// The width comes from the caller but the height is the grid's current one, so the grid must have
// its new geometry before this is called.
int DefinitionsGrid::columnRoomPixels(int gridWidthPixels) const {
    const int frames = 2 * frameWidth();
    const int header = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    // The hidden vertical header still knows the total height of all rows, which is compared with
    // the space below the header row.
    const bool rowsOverflow = verticalHeader()->length() > height() - frames - header;
    const int scrollBar = rowsOverflow ? verticalScrollBar()->sizeHint().width() : 0;
    return std::max(0, gridWidthPixels - frames - scrollBar);
}

void DefinitionsGrid::applyColumnRatios(int gridWidthTwips) {
    // The 50 twips stood for the grid's border; the frame and a needed scroll bar may take more.
    const int room = std::min(Pixels(gridWidthTwips - 50), columnRoomPixels(Pixels(gridWidthTwips)));
    // Each column ends where the running sum of the shares ends, so that rounding cannot make
    // the columns together wider than the room and call up a horizontal scroll bar.
    double shareSoFar = 0;
    // With a room of 100 and six equal shares the right edges are 17, 33, 50, 67, 83 and 100, so
    // the widths add up to 100; rounding each share by itself would give six times 17, or 102.
    int left = 0;
    for (int column = 0; column < kGridColumns; ++column) {
        shareSoFar += ratios_[column];
        const int right = std::min(room, int(RoundHalfEven(room * shareSoFar)));
        setColumnWidth(column, right - left);
        left = right;
    }
}

// Reads the widths the columns really have, for storing when the window closes.
std::array<double, kGridColumns> DefinitionsGrid::columnWidthsTwips() const {
    std::array<double, kGridColumns> widths{};
    for (int column = 0; column < kGridColumns; ++column)
        widths[column] = Twips(columnWidth(column));
    return widths;
}

} // namespace quillo::scanner::gui
