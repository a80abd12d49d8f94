/*
 * Holds two rules of the plug-in drop-down apart from any window: how soon it may open again after
 * closing, and its measurements in twips.
 */
#include "quillo/control/PluginListRules.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace quillo::control {

// A steady clock keeps the quiet time right when the system time is changed.
SecondsClock SteadySecondsClock() {
    return [] {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    };
}

ListReopenGuard::ListReopenGuard(SecondsClock clock) : clock_(std::move(clock)) {}

void ListReopenGuard::listClosed() {
    closedAt_ = clock_();
}

// A list that was never closed may open at once. The absolute difference also copes with a
// supplied clock that jumps back.
bool ListReopenGuard::mayOpen() const {
    return !closedAt_ || std::abs(clock_() - *closedAt_) >= kQuietSeconds;
}

DropDownGeometry ComputeDropDownGeometry(int rowCount, int widestNameTwips, int methodFieldLeftInForm,
                                         int methodFieldWidth) {
    DropDownGeometry g;
    g.left = methodFieldLeftInForm;
    g.top = kDropDownTop;
    g.width = methodFieldWidth;
    g.height = rowCount * kDropDownRowHeight + 20;
    // A widest name of 1000 twips gives 1300; in a field 4000 wide, 2700 remain for the
    // description.
    g.nameColumnWidth = static_cast<int>(std::lround(widestNameTwips * 1.2 + 100));
    g.descriptionColumnWidth = methodFieldWidth - g.nameColumnWidth;
    return g;
}

} // namespace quillo::control
