#pragma once

#include "quillo/tickwell/TickBox.h"

#include <QColor>
#include <QPalette>

namespace tickwell {

// The colour a colour value stands for: a fixed 0x00BBGGRR colour as it is, a system colour
// from the palette's matching role. An unknown system colour index gives black.
QColor resolveColor(ColorValue value, const QPalette& palette);

} // namespace tickwell
