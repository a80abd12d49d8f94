#include "quillo/control/ScanIntervalSteps.h"

#include <algorithm>

namespace quillo::control {

namespace {

int StepUpFrom(int p) {
    if (p <= 9)
        return 1;
    if (p <= 49)
        return 5;
    if (p <= 99)
        return 10;
    return 50;
}

// Shifted by two against the upward table, so that a step down lands where a step up came from.
int StepDownFrom(int p) {
    if (p <= 11)
        return 1;
    if (p <= 51)
        return 5;
    if (p <= 101)
        return 10;
    return 50;
}

} // namespace

int ClampScanInterval(int tenths) {
    return std::clamp(tenths, kMinScanIntervalTenths, kMaxScanIntervalTenths);
}

int StepScanInterval(int previousTenths, int movedToTenths) {
    int next = previousTenths;
    if (movedToTenths > previousTenths)
        next = previousTenths + StepUpFrom(previousTenths);
    else if (movedToTenths < previousTenths)
        next = previousTenths - StepDownFrom(previousTenths);
    return ClampScanInterval(next);
}

} // namespace quillo::control
