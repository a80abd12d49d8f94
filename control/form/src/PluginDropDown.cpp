/*
 * Shows the available plug-ins in a table below the method field and writes the chosen one into
 * that field. open() asks the reopen guard, fetches the catalogue, lets fill() build and place the
 * table, and gives it the focus. Holding the focus matters, because losing it is what closes the
 * list when no row is taken.
 */
#include "quillo/control/PluginDropDown.h"

#include "quillo/control/ControlFormWidgets.h"
#include "quillo/control/VersionLine.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>

namespace quillo::control {

// The grid is the parent, so this object is deleted along with it. The catalogue and the Ui are
// kept by reference and must live as long.
PluginDropDown::PluginDropDown(QTableWidget* grid, QLineEdit* methodField, const PluginCatalog& catalog,
                               Ui& ui, QString codeFolder, SecondsClock clock)
    : QObject(grid), grid_(grid), methodField_(methodField), catalog_(catalog), ui_(ui),
      codeFolder_(std::move(codeFolder)), reopenGuard_(std::move(clock)) {
    grid_->installEventFilter(this);
    connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int) { takeRow(row); });
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { takeRow(row); });
}

void PluginDropDown::open() {
    if (!reopenGuard_.mayOpen())
        return;
    const QList<PluginListing> plugins = catalog_.list();
    if (plugins.isEmpty()) {
        ui_.tell(QStringLiteral("Keine PlugIns für Quillo in ") + codeFolder_ + QStringLiteral(" gefunden"),
                 ProgramTitle());
        return;
    }
    fill(plugins);
    grid_->raise();
    grid_->show();
    // Needed for closing: without the focus the grid would get no FocusOut event.
    grid_->setFocus(Qt::PopupFocusReason);
}

void PluginDropDown::fill(const QList<PluginListing>& plugins) {
    QWidget* form = grid_->window();
    QFont gridFont = grid_->font();
    gridFont.setFamily(form->font().family());
    grid_->setFont(gridFont);
    grid_->clearContents();
    grid_->setRowCount(static_cast<int>(plugins.size()));
    grid_->setColumnCount(2);
    const QFontMetrics metrics(form->font());
    int widestName = 0;
    for (int i = 0; i < plugins.size(); ++i) {
        grid_->setItem(i, 0, new QTableWidgetItem(plugins[i].name));
        grid_->setItem(i, 1, new QTableWidgetItem(plugins[i].description));
        grid_->setRowHeight(i, Px(kDropDownRowHeight));
        // Measured in pixels but kept in twips, the unit of the geometry calculation: 60 pixels
        // become 900.
        widestName = std::max(widestName, Twips(metrics.horizontalAdvance(plugins[i].name)));
    }
    const QWidget* frame = methodField_->parentWidget();
    // The field's x counts from its frame, while the grid is placed on the form, so the frame's
    // own x is added. With the standard font, 104 + 8 = 112 pixels, or 1680 twips.
    const DropDownGeometry g =
        ComputeDropDownGeometry(static_cast<int>(plugins.size()), widestName,
                                Twips(methodField_->x() + frame->x()), Twips(methodField_->width()));
    grid_->setGeometry(Px(g.left), Px(g.top), Px(g.width), Px(g.height));
    grid_->setColumnWidth(0, Px(g.nameColumnWidth));
    grid_->setColumnWidth(1, Px(g.descriptionColumnWidth));
    grid_->setCurrentCell(0, 0);
}

void PluginDropDown::takeRow(int row) {
    const QTableWidgetItem* name = grid_->item(row, 0);
    const QTableWidgetItem* description = grid_->item(row, 1);
    // If either cell is missing, the field keeps its text and the list still closes.
    if (name && description)
        methodField_->setText(name->text() + QStringLiteral(": ") + description->text());
    grid_->hide();
}

bool PluginDropDown::eventFilter(QObject* watched, QEvent* event) {
    // Switching to another program is no decision about the list; any other focus loss closes it.
    if (watched == grid_ && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
        grid_->hide();
        // Tells the guard about the closing, so the click that took the focus away does not open
        // the list again at once.
        reopenGuard_.listClosed();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillo::control
