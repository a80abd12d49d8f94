/*
 * Paints TickBox controls into images without showing them and checks single pixels or the extent
 * of whatever differs from the background. Most tests start from a plain white box, so that any
 * other colour must come from the part under test: focus dots, glyph or border. Expected colours
 * are exact, while glyph position and size get a tolerance because they depend on the font.
 */
#include "quillo/tickwell/TickBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>

#include <gtest/gtest.h>

#include <optional>

using tickwell::TickBox;

namespace {

constexpr tickwell::ColorValue White = 0x00FFFFFF;

// RGB32 pixels read back with full alpha, as qRgb() builds them, so the tests can compare the two
// directly.
QImage render(TickBox& box) {
    return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The box is never shown and so cannot take real keyboard focus; the event is sent straight to it
// instead. sendEvent() returns after delivery, so a local event object is enough.
void giveFocus(TickBox& box, bool focus) {
    QFocusEvent event(focus ? QEvent::FocusIn : QEvent::FocusOut);
    QApplication::sendEvent(&box, &event);
}

// A white box without a border, so the inner area is the whole widget.
void makePlain(TickBox& box, int size) {
    box.resize(size, size);
    box.setBorderStyle(TickBox::tkwchkbst_None);
    box.setBackColor(White);
}

// The smallest rectangle holding every pixel that is not the background.
std::optional<QRect> inkBounds(const QImage& image, QRgb background) {
    // Starts as a null rectangle, and uniting that with a pixel gives just the pixel. If no pixel
    // differs it stays null, which becomes nullopt below.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                bounds |= QRect(x, y, 1, 1);
    return bounds.isNull() ? std::nullopt : std::optional(bounds);
}

TEST(TickBoxPainting, TheFocusRectangleLiesOnTheEdgeOfSmallControlsAndOnePixelInsideOfLargerOnes) {
    const struct { int size, inset; } cases[] = {{8, 0}, {10, 0}, {11, 1}, {20, 1}};
    for (const auto& [size, inset] : cases) {
        TickBox box;
        makePlain(box, size);
        giveFocus(box, true);
        const QImage image = render(box);
        const QRect ring(inset, inset, size - 2 * inset, size - 2 * inset);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Shrinking the ring by one pixel on each side and excluding the result leaves an
                // outline one pixel wide. For size 11 the ring runs from (1, 1) to (9, 9).
                const bool onRing = ring.contains(x, y) && !ring.adjusted(1, 1, -1, -1).contains(x, y);
                // Dots alternate from the ring's top left corner, which is black: with inset 1,
                // (1, 1) sums to 0 and is drawn, (2, 1) sums to 1 and stays white.
                const bool dotted = onRing && (x - inset + y - inset) % 2 == 0;
                // An assertion, so that a misplaced ring stops at its first wrong pixel instead of
                // reporting hundreds.
                ASSERT_EQ(image.pixel(x, y), dotted ? qRgb(0, 0, 0) : qRgb(255, 255, 255))
                    << "size " << size << " at " << x << "," << y;
            }

        giveFocus(box, false);
        EXPECT_EQ(inkBounds(render(box), qRgb(255, 255, 255)), std::nullopt) << size;
    }
}

TEST(TickBoxPainting, EachCheckMarkIsDrawnCentredInItsOwnShapeOnlyWhenChecked) {
    const qint32 codes[] = {TickBox::tkwchkcmk_Check, TickBox::tkwchkcmk_Bullet, TickBox::tkwchkcmk_Square,
                            TickBox::tkwchkcmk_Cross};
    QList<QImage> drawn;
    for (const qint32 code : codes) {
        TickBox box;
        makePlain(box, 40);
        box.setCheckMark(code);
        EXPECT_EQ(inkBounds(render(box), qRgb(255, 255, 255)), std::nullopt) << code;

        box.setChecked(true);
        const QImage image = render(box);
        const auto ink = inkBounds(image, qRgb(255, 255, 255));
        ASSERT_TRUE(ink) << code;
        // Compares the left margin with the right one, 39 being the last column. They may differ
        // by one because ink of odd width cannot be centred in 40 pixels: 17 columns leave 23,
        // split as 11 and 12.
        EXPECT_LE(std::abs(ink->left() - (39 - ink->right())), 1) << code;
        EXPECT_LE(std::abs(ink->top() - (39 - ink->bottom())), 1) << code;
        EXPECT_FALSE(drawn.contains(image)) << code;
        drawn << image;
    }
}

TEST(TickBoxPainting, ARefusedCheckMarkKeepsTheGlyphAndALargerSizeDrawsItLarger) {
    TickBox box;
    makePlain(box, 60);
    box.setChecked(true);
    const QImage check = render(box);
    box.setCheckMark(98);
    EXPECT_EQ(render(box), check);

    const int width12 = inkBounds(check, qRgb(255, 255, 255))->width();
    box.setCheckMarkSize(24);
    const int width24 = inkBounds(render(box), qRgb(255, 255, 255))->width();
    // Twice the point size should give about twice the width, with room for rounding to whole
    // pixels: a 16-pixel glyph may grow to between 28 and 36. The cast avoids integer division.
    EXPECT_NEAR(double(width24) / width12, 2.0, 0.3);
}

TEST(TickBoxPainting, ColourValuesAreFixedColoursOrColoursOfThePalette) {
    const QPalette palette = TickBox().palette();
    // Fixed colours hold red in the lowest byte and blue in the third, the reverse of QRgb, so
    // 0x00FF0000 is blue. The named constants are looked up in the palette instead.
    const struct {
        tickwell::ColorValue value;
        QColor expected;
    } cases[] = {
        {0x00FF0000, QColor(0, 0, 255)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00123456, QColor(0x56, 0x34, 0x12)},
        {TickBox::WindowColor, palette.color(QPalette::Active, QPalette::Base)},
        {TickBox::ButtonFaceColor, palette.color(QPalette::Active, QPalette::Button)},
        {TickBox::ButtonTextColor, palette.color(QPalette::Active, QPalette::ButtonText)},
    };
    for (const auto& [value, expected] : cases) {
        TickBox box;
        makePlain(box, 40);
        box.setBackColor(value);
        EXPECT_EQ(QColor(render(box).pixel(1, 1)), expected) << std::hex << value;

        // The glyph's colour, in the middle of a filled square.
        box.setBackColor(White);
        box.setForeColor(value);
        box.setCheckMark(TickBox::tkwchkcmk_Square);
        // Large enough for the square to cover the centre of the box, so the pixel read there is
        // the fore colour and not an edge blended with white.
        box.setCheckMarkSize(24);
        box.setChecked(true);
        EXPECT_EQ(QColor(render(box).pixel(20, 20)), expected) << std::hex << value;
    }
}

TEST(TickBoxPainting, TheBorderStyleSetsTheBorderWidthAndItsLook) {
    const struct {
        qint32 style;
        int width;
        bool drawn;
    } cases[] = {{TickBox::tkwchkbst_None, 0, false},
                 {TickBox::tkwchkbst_Flat, 1, true},
                 {TickBox::tkwchkbst_Sunken, 2, true}};
    for (const auto& [style, width, drawn] : cases) {
        TickBox box;
        box.resize(20, 20);
        box.setBackColor(White);
        box.setBorderStyle(style);
        EXPECT_EQ(box.contentsRect(), QRect(width, width, 20 - 2 * width, 20 - 2 * width)) << style;
        EXPECT_EQ(render(box).pixel(0, 0) != qRgb(255, 255, 255), drawn) << style;
    }
}

} // namespace
