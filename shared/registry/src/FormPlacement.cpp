/*
 * Turns stored texts into a window geometry that fits the screen, and writes geometry and grid
 * column widths back as texts. A restore reads five values through GetRegSetting, makes whole
 * numbers of them and hands them to fitToScreen, which applies the state first, then the size
 * limits, then the position limits. A store sends each number through SaveRegSetting. A
 * RegistryError ends here on both ways: it becomes one line on the report stream, and the caller
 * gets the built-in placement or false. The overloads without a hive open the user's hive and
 * report on std::cerr.
 */
#include "quillo/FormPlacement.h"

#include "quillo/PathCore.h"
#include "quillo/Registry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iostream>

namespace quillo {

namespace {

const QString kAppName = QStringLiteral("Quillo");
const QString kGridSection = QStringLiteral("Grid");
constexpr int kMinimumHeight = 500;
constexpr int kMinimumWidth = 1000;
constexpr int kKeptOnScreen =
    500; // of the window towards the top and left, of the screen towards the right and bottom

// The numbers a stored State may hold. Any other number, such as 3, passes both checks in
// fitToScreen and counts as normal.
enum StoredState { StateNormal = 0, StateMinimized = 1, StateMaximized = 2 };

// The values as read, not yet held to the screen. They are long long so that a sum such as a top
// of 2147483647 plus a height of 7605 does not overflow int.
struct StoredPlacement {
    long long state;
    long long height;
    long long width;
    long long top;
    long long left;
    bool positionStored;
};

// The leading decimal number of a stored text, rounded; numbers beyond int are held at its limits.
long long wholeNumber(const QString& text) {
    const double number = LeadingNumber(text.toStdString());
    // std::clamp hands a NaN through unchanged, and a NaN has no whole number to round to, so it
    // is turned into 0 first.
    if (std::isnan(number))
        return 0;
    return RoundHalfEven(std::clamp(number, double(INT_MIN), double(INT_MAX)));
}

QString placementSection(const QString& objectName) {
    return placementWindowName(objectName) + QStringLiteral("Window");
}

// Each value that is not stored falls back to the matching one in current. All five are read
// before the state is looked at, so a Height that is not a text raises even for a maximized
// window.
StoredPlacement readPlacement(const hive::Hive& hive, const QString& section, const TwipsRect& current) {
    auto read = [&](const char* key, int defaultValue) {
        return wholeNumber(
            GetRegSetting(hive, kAppName, section, QString::fromLatin1(key), QString::number(defaultValue)));
    };
    // A position nobody stored is left to the window system; closing stores numbers only, so an
    // empty text stands for a missing one.
    bool anyPositionStored = false;
    // The empty default tells a missing position from a stored one, which a number could not: a
    // stored Top equal to the built-in top still sets the flag. One of the two positions is enough
    // to set it.
    auto readPosition = [&](const char* key, int fallback) {
        const QString text = GetRegSetting(hive, kAppName, section, QString::fromLatin1(key), QString());
        if (text.isEmpty())
            return (long long)fallback;
        anyPositionStored = true;
        return wholeNumber(text);
    };
    // In this order, as the values were always read.
    StoredPlacement stored{};
    stored.state = read("State", StateNormal);
    stored.height = read("Height", current.height);
    stored.width = read("Width", current.width);
    stored.top = readPosition("Top", current.top);
    stored.left = readPosition("Left", current.left);
    stored.positionStored = anyPositionStored;
    return stored;
}

RestoredPlacement fitToScreen(const StoredPlacement& stored, const TwipsRect& builtIn,
                              const TwipsSize& screen) {
    // Both special states pass over the stored size and position and leave positionStored false.
    if (stored.state == StateMinimized)
        return {RestoredPlacement::Normal, builtIn};
    if (stored.state == StateMaximized)
        return {RestoredPlacement::Maximized, builtIn};
    long long height = stored.height;
    long long width = stored.width;
    long long top = stored.top;
    long long left = stored.left;
    // The minimum comes after the screen limit and therefore wins over it: on a screen 400 high
    // the height ends at 500.
    if (screen.height < height)
        height = screen.height;
    if (height < kMinimumHeight)
        height = kMinimumHeight;
    if (screen.width < width)
        width = screen.width;
    if (width < kMinimumWidth)
        width = kMinimumWidth;
    // Works with the width as limited above. A left of -100 with a width of 8000 still shows 7900
    // and stays, while -480000 with 3000 goes to 0.
    if (left + width < kKeptOnScreen)
        left = 0;
    // On a screen 28800 wide a left of 28300 stays and 28301 becomes 0.
    if (screen.width - kKeptOnScreen < left)
        left = 0;
    if (top + height < kKeptOnScreen)
        top = 0;
    if (screen.height - kKeptOnScreen < top)
        top = 0;
    return {RestoredPlacement::Normal, TwipsRect{int(left), int(top), int(width), int(height)},
            stored.positionStored};
}

void reportFailure(std::ostream& report, const char* doing, const QString& objectName,
                   const RegistryError& error) {
    report << doing << " of the window " << objectName.toStdString() << " failed: error " << error.number()
           << " (" << error.description().toStdString() << ")" << std::endl;
}

} // namespace

// The prefix is matched with its case and removed once, so "frmfrmX" gives "frmX" and "FrmQuillo"
// stays whole.
QString placementWindowName(const QString& objectName) {
    return objectName.startsWith(QLatin1String("frm")) ? objectName.mid(3) : objectName;
}

RestoredPlacement RestoreFormPlacement(const hive::Hive& hive, const QString& objectName,
                                       const TwipsRect& builtIn, const TwipsSize& screen,
                                       std::ostream& report) {
    try {
        return fitToScreen(readPlacement(hive, placementSection(objectName), builtIn), builtIn, screen);
    } catch (const RegistryError& error) {
        reportFailure(report, "Restoring the placement", objectName, error);
        return {RestoredPlacement::Normal, builtIn};
    }
}

RestoredPlacement RestoreFormPlacement(const QString& objectName, const TwipsRect& builtIn,
                                       const TwipsSize& screen) {
    return RestoreFormPlacement(*hive::openUserHive(), objectName, builtIn, screen, std::cerr);
}

bool StoreFormPlacement(hive::Hive& hive, const QString& objectName, const TwipsRect& geometry,
                        const std::array<double, 6>& gridColumnWidths, std::ostream& report) {
    const QString section = placementSection(objectName);
    // The first failure ends the sequence; values written before it are not taken back.
    try {
        SaveRegSetting(hive, kAppName, section, QStringLiteral("Top"), QString::number(geometry.top));
        SaveRegSetting(hive, kAppName, section, QStringLiteral("Left"), QString::number(geometry.left));
        SaveRegSetting(hive, kAppName, section, QStringLiteral("Height"), QString::number(geometry.height));
        SaveRegSetting(hive, kAppName, section, QStringLiteral("Width"), QString::number(geometry.width));
        // The section carries no window name, so whichever window is stored writes the same Width0
        // to Width5. Halves round to the even neighbour: 1500.5 is stored as 1500.
        for (std::size_t column = 0; column < gridColumnWidths.size(); ++column) {
            SaveRegSetting(hive, kAppName, kGridSection, QStringLiteral("Width%1").arg(column),
                           QString::number(RoundHalfEven(gridColumnWidths[column])));
        }
        return true;
    } catch (const RegistryError& error) {
        reportFailure(report, "Storing the placement", objectName, error);
        return false;
    }
}

bool StoreFormPlacement(const QString& objectName, const TwipsRect& geometry,
                        const std::array<double, 6>& gridColumnWidths) {
    return StoreFormPlacement(*hive::openUserHive(), objectName, geometry, gridColumnWidths, std::cerr);
}

} // namespace quillo
