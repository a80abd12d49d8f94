#pragma once

// Window sizes and positions are kept in twips, 15 to the pixel.

#include "quillo/PathCore.h"

#include <QRect>
#include <QWidget>

namespace quillo::scanner::gui {

inline constexpr int kTwipsPerPixel = 15;

inline int Pixels(double twips) {
    return int(RoundHalfEven(twips / kTwipsPerPixel));
}

inline int Twips(int pixels) {
    return pixels * kTwipsPerPixel;
}

inline QRect PixelRect(double left, double top, double width, double height) {
    return QRect(Pixels(left), Pixels(top), Pixels(width), Pixels(height));
}

// The window's outer size, frame included, as the placement and the layout rules measure it.
inline QSize OuterSizeTwips(const QWidget& window) {
    const QSize outer = window.frameGeometry().size();
    return {Twips(outer.width()), Twips(outer.height())};
}

// Resizes so that the outer size becomes the given twips.
inline void SetOuterSizeTwips(QWidget& window, int width, int height) {
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    window.resize(Pixels(width) - frame.width(), Pixels(height) - frame.height());
}

} // namespace quillo::scanner::gui
