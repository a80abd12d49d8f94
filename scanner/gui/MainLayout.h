#pragma once

// Where the main window's controls go for a given outer window size, all in twips.

#include <QRect>
#include <QSize>

namespace quillo::scanner::gui {

inline constexpr int kGridLeft = 120;
inline constexpr int kGridTop = 600;
inline constexpr int kStatusBarHeight = 375;

struct MainLayoutInput {
    QSize outer;         // the window's outer size
    int lblMinWidth = 0; // the three controls right of the grid keep their widths
    int txtIntervalWidth = 0;
    int lblIntervalWidth = 0;
};

struct MainLayout {
    QRect grid;
    int lblMinLeft = 0;
    int txtIntervalLeft = 0;
    int lblIntervalLeft = 0;
};

// The grid fills the window but for fixed margins; "min", the interval box and its label stay
// right-aligned to the grid's right edge.
MainLayout ComputeMainLayout(const MainLayoutInput& in);

} // namespace quillo::scanner::gui
