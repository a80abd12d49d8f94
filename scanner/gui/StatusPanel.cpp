#include "StatusPanel.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>

namespace quillo::scanner::gui {

StatusPanel::StatusPanel(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void StatusPanel::setFullText(const QString& text) {
    if (text == fullText_)
        return;
    fullText_ = text;
    showElided();
    updateGeometry();
}

int StatusPanel::chromeWidth() const {
    const QMargins contents = contentsMargins();
    // A framed label without an indent of its own indents its text by half an "x"; the same room
    // on the other side keeps the text off the right edge of the frame.
    const int textIndent = indent() >= 0      ? indent()
                           : frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                              : 0;
    return contents.left() + contents.right() + 2 * margin() + 2 * textIndent;
}

QSize StatusPanel::sizeHint() const {
    // Rounded up: eliding measures the fractional width, and half a pixel short cuts the text.
    const int textWidth = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(fullText_)));
    return {chromeWidth() + textWidth, QLabel::sizeHint().height()};
}

QSize StatusPanel::minimumSizeHint() const {
    return {chromeWidth() + fontMetrics().horizontalAdvance(QStringLiteral("M…")),
            QLabel::minimumSizeHint().height()};
}

void StatusPanel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    showElided();
}

void StatusPanel::showElided() {
    const int room = std::max(0, width() - chromeWidth());
    const QString shown = fontMetrics().elidedText(fullText_, Qt::ElideMiddle, room);
    setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

} // namespace quillo::scanner::gui
