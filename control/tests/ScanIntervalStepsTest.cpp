#include "quillo/control/ScanIntervalSteps.h"

#include <gtest/gtest.h>

#include <vector>

using quillo::control::StepScanInterval;

namespace {

// Moves the scroll bar again and again in one direction, as far as the thumb can go, and
// collects the interval after every move until it stops changing.
std::vector<int> WalkFrom(int start, int thumbTarget) {
    std::vector<int> seen{start};
    for (int p = start;;) {
        const int next = StepScanInterval(p, thumbTarget);
        if (next == p)
            return seen;
        seen.push_back(next);
        p = next;
    }
}

const std::vector<int> kUpwardFromOneMinute{10, 15,  20,  25,  30,  35,  40,  45,  50,  60,  70,  80,
                                            90, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550, 600};

} // namespace

TEST(ScanIntervalSteps, UpwardFromOneMinuteReachesSixtyInTheTableSteps) {
    EXPECT_EQ(WalkFrom(10, 600), kUpwardFromOneMinute);
}

TEST(ScanIntervalSteps, DownwardFromSixtyRetracesTheUpwardStepsAndGoesOnToOneTenth) {
    std::vector<int> expected(kUpwardFromOneMinute.rbegin(), kUpwardFromOneMinute.rend());
    for (int tenths = 9; tenths >= 1; --tenths)
        expected.push_back(tenths);
    EXPECT_EQ(WalkFrom(600, 1), expected);
}

TEST(ScanIntervalSteps, AnyMoveIsOneStepAndUnreachableLoadedValuesStayInRange) {
    struct Case {
        int previous, movedTo, expected;
    };
    const Case cases[] = {
        {10, 11, 15},    // one arrow click
        {10, 600, 15},   // thumb dragged to the far end
        {10, 1, 9},      // thumb dragged to the near end
        {10, 10, 10},    // no move
        {1, 2, 2},       // bottom end
        {580, 590, 600}, // loaded off the table: held at the top
        {0, 1, 1},       // loaded below the range
        {7000, 600, 600},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepScanInterval(c.previous, c.movedTo), c.expected) << c.previous << " -> " << c.movedTo;
}
