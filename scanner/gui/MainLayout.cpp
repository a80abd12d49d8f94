/*
 * Works from the right edge inwards, each control placed 100 twips left of its neighbour; a small
 * window gives negative grid sizes, which MainWindow::Form_Resize raises to 0.
 */
#include "MainLayout.h"

namespace quillo::scanner::gui {

MainLayout ComputeMainLayout(const MainLayoutInput& in) {
    MainLayout out;
    const int width = in.outer.width() - 400;
    const int height = in.outer.height() - kGridTop - 200 - kStatusBarHeight - 100;
    out.grid = QRect(kGridLeft, kGridTop, width, height);
    out.lblMinLeft = kGridLeft + width - in.lblMinWidth;
    out.txtIntervalLeft = out.lblMinLeft - in.txtIntervalWidth - 100;
    out.lblIntervalLeft = out.txtIntervalLeft - in.lblIntervalWidth - 100;
    return out;
}

} // namespace quillo::scanner::gui
