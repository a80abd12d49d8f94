#include "quillo/tickwell/TickBox.h"

#include "Glyphs.h"
#include "SystemColors.h"

#include <QPainter>
#include <QPolygon>

namespace tickwell {

namespace {

// Controls this small keep their focus rectangle on the edge, or nothing would be left inside it.
constexpr int FocusInsetAbove = 10;

// A dotted rectangle that inverts what lies under it, so it shows on any background.
void drawFocusRectangle(QPainter& painter, const QRect& rect) {
    QPolygon dots;
    const auto dot = [&](int x, int y) {
        if ((x - rect.left() + y - rect.top()) % 2 == 0)
            dots << QPoint(x, y);
    };
    for (int x = rect.left(); x <= rect.right(); ++x) {
        dot(x, rect.top());
        if (rect.bottom() != rect.top())
            dot(x, rect.bottom());
    }
    for (int y = rect.top() + 1; y < rect.bottom(); ++y) {
        dot(rect.left(), y);
        if (rect.right() != rect.left())
            dot(rect.right(), y);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::black, 0));
    painter.drawPoints(dots);
    painter.restore();
}

} // namespace

void TickBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect inner = contentsRect();
    painter.fillRect(inner, resolveColor(m_shownBackColor, palette()));
    if (m_checked)
        drawGlyph(painter, inner, m_checkMark, font(), resolveColor(m_foreColor, palette()));
    if (m_hasFocus) {
        if (inner.width() > FocusInsetAbove && inner.height() > FocusInsetAbove)
            inner.adjust(1, 1, -1, -1);
        drawFocusRectangle(painter, inner);
    }
    drawFrame(&painter);
}

void TickBox::applyBorder() {
    switch (m_borderStyle) {
    case tkwchkbst_None:
        setFrameStyle(QFrame::NoFrame);
        break;
    case tkwchkbst_Flat:
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        break;
    case tkwchkbst_Sunken:
        setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        break;
    default:
        // A style restored from storage unchecked: the border stays as it is.
        break;
    }
}

void TickBox::showBackground(ColorValue value) {
    m_shownBackColor = value;
    update();
}

} // namespace tickwell
