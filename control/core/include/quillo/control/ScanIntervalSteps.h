#pragma once

namespace quillo::control {

// The scroll bar counts tenths of a minute; it cannot show less than 0.1 or more than 60 minutes.
inline constexpr int kMinScanIntervalTenths = 1;
inline constexpr int kMaxScanIntervalTenths = 600;

// One move of the scan-interval scroll bar, however far it went, is one step from the previous
// interval in the direction of the move. The upward and downward tables mirror each other on the
// reachable values, so every step is undone by the opposite one. Values loaded from the settings
// file that are not reachable may step past the ends; the result is held to the scroll bar's range.
int StepScanInterval(int previousTenths, int movedToTenths);

// Holds a loaded interval to what the scroll bar can show.
int ClampScanInterval(int tenths);

} // namespace quillo::control
