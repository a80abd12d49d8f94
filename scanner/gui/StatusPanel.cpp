#include "StatusPanel.h"

#include <QFontMetrics>

#include <algorithm>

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
    return contents.left() + contents.right() + 2 * margin() + std::max(indent(), 0);
}

QSize StatusPanel::sizeHint() const {
    return {chromeWidth() + fontMetrics().horizontalAdvance(fullText_), QLabel::sizeHint().height()};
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
