/*
 * Chooses the font for a check mark and paints the mark centred in a rectangle. glyphFont switches
 * to the symbol font only when it is installed; drawGlyph then checks which family the font really
 * resolves to. With the symbol font, or for a code that has no shape here, the code is drawn as a
 * character. Otherwise a built-in outline, defined in units of one em around the origin, is scaled
 * to the font's size and filled.
 */
#include "Glyphs.h"

#include "quillo/tickwell/TickBox.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace tickwell {

namespace {

constexpr qreal PointsPerInch = 72.0;

// QFontInfo reports the font that was matched, which can differ from the family asked for, so a
// missing symbol font is noticed here.
bool isSymbolFont(const QFont& font) {
    return QFontInfo(font).family().compare(QLatin1String(SymbolFontFamily), Qt::CaseInsensitive) == 0;
}

// Turns centre lines into a closed outline, so that drawGlyph can fill lines and solid shapes
// alike. Each inner list needs at least one point, because its first is read unconditionally.
QPainterPath strokedLines(std::initializer_list<std::initializer_list<QPointF>> lines, qreal width,
                          Qt::PenCapStyle cap) {
    QPainterPath centreLines;
    for (const auto& line : lines) {
        centreLines.moveTo(*line.begin());
        for (auto point = line.begin() + 1; point != line.end(); ++point)
            centreLines.lineTo(*point);
    }
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(cap);
    stroker.setJoinStyle(Qt::MiterJoin);
    return stroker.createStroke(centreLines);
}

// The glyph's outline on a font of 1 pixel per em, or nothing for a code without a shape.
std::optional<QPainterPath> shapeFor(qint32 code) {
    QPainterPath shape;
    switch (code) {
    case TickBox::tkwchkcmk_Check:
        return strokedLines({{{-0.26, -0.02}, {-0.08, 0.16}, {0.26, -0.18}}}, 0.14, Qt::FlatCap);
    case TickBox::tkwchkcmk_Square:
        shape.addRect(-0.19, -0.19, 0.38, 0.38);
        return shape;
    case TickBox::tkwchkcmk_Bullet:
        shape.addEllipse(QPointF(0, 0), 0.19, 0.19);
        return shape;
    case TickBox::tkwchkcmk_Cross:
        return strokedLines({{{-0.22, -0.22}, {0.22, 0.22}}, {{-0.22, 0.22}, {0.22, -0.22}}}, 0.1,
                            Qt::FlatCap);
    default:
        return std::nullopt;
    }
}

} // namespace

QFont glyphFont(QFont base, int pointSize) {
    if (QFontDatabase::families().contains(QLatin1String(SymbolFontFamily), Qt::CaseInsensitive))
        base.setFamily(QLatin1String(SymbolFontFamily));
    // Sizes restored from storage are not range-checked, and a font needs at least one point.
    base.setPointSize(std::max(1, pointSize));
    return base;
}

void drawGlyph(QPainter& painter, const QRectF& area, qint32 code, const QFont& font, const QColor& color) {
    const auto shape = isSymbolFont(font) ? std::nullopt : shapeFor(code);
    painter.save();
    if (shape) {
        // The font's size must be set in points, as glyphFont does, since pointSizeF gives -1 for
        // a size in pixels. At 12 points and 96 dots per inch, an em is 12 * 96 / 72 = 16 pixels.
        const qreal pixelsPerEm = font.pointSizeF() * painter.device()->logicalDpiY() / PointsPerInch;
        QTransform toArea;
        toArea.translate(area.center().x(), area.center().y());
        toArea.scale(pixelsPerEm, pixelsPerEm);
        QPainterPath placed = toArea.map(*shape);
        // An outline need not be centred on its origin: the tick reaches about 0.23 em above it
        // and 0.26 em below. Moving the bounding box centres what is seen.
        placed.translate(area.center() - placed.boundingRect().center());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(placed, color);
    } else {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, QString(QChar(char16_t(code))));
    }
    painter.restore();
}

} // namespace tickwell
