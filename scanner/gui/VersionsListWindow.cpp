/*
 * Shows the version history in a read-only table of two columns. The constructor fills the table
 * once from HistoryRows() and then gives the window its outer size; resizeEvent() holds that size
 * above the minimum and fits the table into the window.
 */
#include "VersionsListWindow.h"

#include "OuterGeometry.h"
#include "ProgramIcon.h"
#include "Twips.h"
#include "VersionHistory.h"

#include <QHeaderView>
#include <QScopedValueRollback>

#include <algorithm>

namespace quillo::scanner::gui {

VersionsListWindow::VersionsListWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), grid_(new QTableWidget(0, 2, this)) {
    setObjectName(QStringLiteral("frmVersionsList"));
    setWindowTitle(QStringLiteral("Quillo Versionen"));
    setWindowIcon(ProgramIcon());
    grid_->setObjectName(QStringLiteral("grdLogEntries"));
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    grid_->setColumnWidth(0, Pixels(2200));
    // The text column takes whatever the tag column leaves.
    grid_->horizontalHeader()->setStretchLastSection(true);

    const QColor buttonFace = palette().color(QPalette::Button);
    const QList<HistoryRow> rows = HistoryRows(VersionHistory());
    grid_->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const QColor colour = rows[i].white ? QColor(0xFFFFFF) : buttonFace;
        const QString texts[2] = {rows[i].tag, rows[i].text};
        for (int column = 0; column < 2; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cell->setBackground(colour);
            // The table takes ownership of the cell.
            grid_->setItem(i, column, cell);
        }
    }
    grid_->scrollToTop();
    SetOuterGeometry(*this, std::nullopt, QSize(Pixels(11685), Pixels(5040)));
}

void VersionsListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The resize below can bring this handler up again; the inner call returns here and the outer
    // one places the grid.
    if (resizing_ || isMinimized())
        return;
    const QScopedValueRollback guard(resizing_, true);
    // The minimum counts the window frame too, which Qt's own minimum size leaves out.
    const QSize outer = OuterSizeTwips(*this);
    if (outer.width() < kVersionsListMinimum || outer.height() < kVersionsListMinimum)
        SetOuterSizeTwips(*this, std::max(outer.width(), kVersionsListMinimum),
                          std::max(outer.height(), kVersionsListMinimum));
    // 80 twips round to 5 pixels and 160 to 11, so an inner width of 779 gives a grid 768 wide,
    // with 5 pixels free on the left and 6 on the right.
    grid_->setGeometry(Pixels(80), Pixels(80), width() - Pixels(160), height() - Pixels(160));
}

} // namespace quillo::scanner::gui
