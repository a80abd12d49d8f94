#pragma once

// Where a window opens and what it leaves behind when it closes, in twips, kept in the settings
// store under the application "Quillo". Free of any window toolkit: the window passes its numbers.

#include "quillo/Hive.h"

#include <QString>

#include <array>
#include <iosfwd>

namespace quillo {

struct TwipsRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TwipsRect&) const = default;
};

struct TwipsSize {
    int width = 0;
    int height = 0;
};

struct RestoredPlacement {
    enum State { Normal, Maximized };
    State state = Normal;
    TwipsRect geometry; // outer; to apply in one step; when maximized, the geometry to return to
    // False when neither Top nor Left is stored, or the state keeps the built-in placement: the
    // window system then chooses where the window opens.
    bool positionStored = false;
    bool operator==(const RestoredPlacement&) const = default;
};

// "frmQuillo" -> "Quillo"; the placement section is this name followed by "Window".
QString placementWindowName(const QString& objectName);

// The placement stored for the window, held to the screen. A store that cannot be read is
// reported on `report` and leaves the window at its built-in placement.
RestoredPlacement RestoreFormPlacement(const hive::Hive& hive, const QString& objectName,
                                       const TwipsRect& builtIn, const TwipsSize& screen,
                                       std::ostream& report);
RestoredPlacement RestoreFormPlacement(const QString& objectName, const TwipsRect& builtIn,
                                       const TwipsSize& screen);

// Stores the window's geometry and its grid's six column widths; false (after a line on `report`)
// when the store failed, so that closing goes on regardless.
bool StoreFormPlacement(hive::Hive& hive, const QString& objectName, const TwipsRect& geometry,
                        const std::array<double, 6>& gridColumnWidths, std::ostream& report);
bool StoreFormPlacement(const QString& objectName, const TwipsRect& geometry,
                        const std::array<double, 6>& gridColumnWidths);

} // namespace quillo
