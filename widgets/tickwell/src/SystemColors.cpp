#include "SystemColors.h"

#include <array>

namespace tickwell {

namespace {

// System colour indices, in their fixed numbering, and the palette role that plays each part.
// The window colour is the background of content areas, which Qt calls Base.
constexpr std::array<QPalette::ColorRole, 25> systemRoles{{
    QPalette::Mid,             // 0 scroll bar
    QPalette::Dark,            // 1 desktop
    QPalette::Highlight,       // 2 active caption
    QPalette::Window,          // 3 inactive caption
    QPalette::Window,          // 4 menu
    QPalette::Base,            // 5 window
    QPalette::Shadow,          // 6 window frame
    QPalette::WindowText,      // 7 menu text
    QPalette::Text,            // 8 window text
    QPalette::HighlightedText, // 9 caption text
    QPalette::Window,          // 10 active border
    QPalette::Window,          // 11 inactive border
    QPalette::Dark,            // 12 application workspace
    QPalette::Highlight,       // 13 highlight
    QPalette::HighlightedText, // 14 highlight text
    QPalette::Button,          // 15 button face
    QPalette::Dark,            // 16 button shadow
    QPalette::PlaceholderText, // 17 grey text
    QPalette::ButtonText,      // 18 button text
    QPalette::WindowText,      // 19 inactive caption text
    QPalette::Light,           // 20 button highlight
    QPalette::Shadow,          // 21 3D dark shadow
    QPalette::Midlight,        // 22 3D light
    QPalette::ToolTipText,     // 23 info text
    QPalette::ToolTipBase,     // 24 info background
}};

} // namespace

QColor resolveColor(ColorValue value, const QPalette& palette) {
    if ((value & TickBox::SystemColor) == 0)
        return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
    const ColorValue index = value - TickBox::SystemColor;
    if (index >= systemRoles.size())
        return Qt::black;
    // The drawing does not follow the enabled state, so always the active colours.
    return palette.color(QPalette::Active, systemRoles[index]);
}

} // namespace tickwell
