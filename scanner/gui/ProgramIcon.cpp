/*
 * Paints the program's logo from shapes at any size, so the icon needs no image file. ProgramLogo
 * draws in a fixed square of 64 units that the painter scales, and later shapes cover earlier
 * ones.
 */
#include "ProgramIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quillo::scanner::gui {

QPixmap ProgramLogo(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, which would show outside the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 0.5, so the pen of 6 units draws 3 pixels wide.
    painter.scale(size / 64.0, size / 64.0);

    QLinearGradient background(0, 0, 64, 64);
    background.setColorAt(0, QColor(40, 90, 170));
    background.setColorAt(1, QColor(20, 45, 100));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(14, 14, 32, 32));
    painter.drawLine(QPointF(36, 38), QPointF(48, 50));

    QPainterPath quill;
    quill.moveTo(54, 8);
    quill.cubicTo(40, 10, 30, 22, 26, 38);
    quill.cubicTo(36, 30, 48, 22, 54, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 210, 90));
    painter.drawPath(quill);
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is drawn afresh, not shrunk from a larger picture.
    for (int size : {16, 32, 64})
        icon.addPixmap(ProgramLogo(size));
    return icon;
}

} // namespace quillo::scanner::gui
