// Where the main window opens, and what its closing leaves in the settings store.

#include "MainWindow.h"

#include "OuterGeometry.h"
#include "Twips.h"

#include "quillo/FormPlacement.h"

#include <QGuiApplication>
#include <QScopedValueRollback>
#include <QScreen>

namespace quillo::scanner::gui {

namespace {

constexpr int kBuiltInWidth = 12540;
constexpr int kBuiltInHeight = 7605;

TwipsRect OuterGeometryTwips(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    return {Twips(outer.x()), Twips(outer.y()), Twips(outer.width()), Twips(outer.height())};
}

TwipsSize ScreenTwips(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    return {Twips(size.width()), Twips(size.height())};
}

} // namespace

void MainWindow::restorePlacement() {
    {
        const QScopedValueRollback guard(resizeGuard_, true);
        // Store failures are reported on standard error; the window keeps its built-in placement.
        TwipsRect builtIn = OuterGeometryTwips(*this);
        builtIn.width = kBuiltInWidth;
        builtIn.height = kBuiltInHeight;
        const RestoredPlacement placement = RestoreFormPlacement(objectName(), builtIn, ScreenTwips(*this));
        const TwipsRect& g = placement.geometry;
        std::optional<QPoint> topLeft;
        if (placement.positionStored)
            topLeft = QPoint(Pixels(g.left), Pixels(g.top));
        SetOuterGeometry(*this, topLeft, QSize(Pixels(g.width), Pixels(g.height)));
        if (placement.state == RestoredPlacement::Maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    Form_Resize();
}

// Runs once for every way of closing, the shut-down at the down time included; a failing store
// is reported on standard error and never holds the window open.
void MainWindow::Form_QueryUnload() {
    if (placementStored_)
        return;
    placementStored_ = true;
    StoreFormPlacement(objectName(), OuterGeometryTwips(*this), hflDefinitionen_->columnWidthsTwips());
}

} // namespace quillo::scanner::gui
