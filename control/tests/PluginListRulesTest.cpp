/*
 * Checks two rules of the plug-in list: how soon after closing it may open again, on a clock the
 * test sets, and its place and size in twips.
 */
#include "quillo/control/PluginListRules.h"

#include <gtest/gtest.h>

using namespace quillo::control;

TEST(ListReopenGuard, TheClickThatClosedTheListDoesNotReopenItButALaterOneDoes) {
    double now = 5000.0;
    ListReopenGuard guard([&now] { return now; });
    EXPECT_TRUE(guard.mayOpen()) << "never closed yet";

    guard.listClosed();
    const struct {
        double after;
        bool mayOpen;
    } cases[] = {{0.0, false}, {0.29, false}, {0.3, true}, {1.5, true}};
    for (const auto& c : cases) {
        // Counted from the closing time, not added up. The limit itself already allows opening:
        // 0.29 s is refused, 0.3 s is not.
        now = 5000.0 + c.after;
        EXPECT_EQ(guard.mayOpen(), c.mayOpen) << c.after << " s after closing";
    }
}

TEST(DropDownGeometry, LiesUnderTheMethodFieldWithANameColumnSizedToTheWidestName) {
    const DropDownGeometry one = ComputeDropDownGeometry(1, 900, 1680, 6975);
    EXPECT_EQ(one.left, 1680);
    EXPECT_EQ(one.top, 2640);
    EXPECT_EQ(one.width, 6975);
    // 285 for the single row plus 20.
    EXPECT_EQ(one.height, 305);
    EXPECT_EQ(one.nameColumnWidth, 1180); // 900 x 1.2 + 100
    EXPECT_EQ(one.descriptionColumnWidth, 6975 - 1180);

    EXPECT_EQ(ComputeDropDownGeometry(3, 900, 1680, 6975).height, 3 * 285 + 20);
}
