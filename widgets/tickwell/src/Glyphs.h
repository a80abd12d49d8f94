#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace tickwell {

// The system symbol font whose character codes name the check-mark glyphs.
inline constexpr char SymbolFontFamily[] = "Marlett";

// base at pointSize points, in the symbol font when the system has it.
QFont glyphFont(QFont base, int pointSize);

// Draws the glyph with character code `code` of font, centred in area. Without the symbol font,
// the four check-mark glyphs are drawn as shapes of their own, at the size the font would give them.
void drawGlyph(QPainter& painter, const QRectF& area, qint32 code, const QFont& font, const QColor& color);

} // namespace tickwell
