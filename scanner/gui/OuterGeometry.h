#pragma once

// Gives a window an outer rectangle, frame included. A window manager's frame is known only once
// the window is mapped; until then it counts as nothing, and the window is set again as soon as
// the frame shows, so that the outer rectangle read at closing is the one given here.

#include <QPoint>
#include <QSize>

#include <optional>

class QWidget;

namespace quillo::scanner::gui {

// Pixels. Without a top-left the window system chooses where the window opens.
void SetOuterGeometry(QWidget& window, std::optional<QPoint> outerTopLeft, QSize outerSize);

} // namespace quillo::scanner::gui
