/*
 * Drives a TickBox with synthetic mouse events and checks what a host can see: the temporary
 * pressed colour read back through backColor(), the Checked state and the events raised. The
 * fixture gives each test a fresh box with a log already attached. The log gathers events and
 * notifications as text in the order they arrive; take() returns them and empties the log, and
 * names passed to it keep only the matching entries.
 */
#include "EventLog.h"
#include "MouseEvents.h"

#include "quillo/tickwell/TickBox.h"

#include <gtest/gtest.h>

using tickwell::TickBox;

namespace {

constexpr tickwell::ColorValue Pressed = TickBox::ButtonFaceColor;
constexpr tickwell::ColorValue Normal = TickBox::DefaultBackColor;

// 20 by 20 pixels with the default sunken border: the inner area is 16 by 16 from (2, 2).
struct TickBoxMouse : testing::Test {
    TickBoxMouse() { box.resize(20, 20); }
    TickBox box;
    // Must stay below box: members are built in the order they are declared, and the log is built
    // from box.
    EventLog log{box};
};

TEST_F(TickBoxMouse, AClickTogglesCheckedThenRaisesItsEventsWithInnerAreaCoordinates) {
    press(box, {10, 10});
    EXPECT_EQ(box.backColor(), Pressed);
    release(box, {10, 10});
    EXPECT_EQ(box.backColor(), Normal);
    EXPECT_TRUE(box.isChecked());
    EXPECT_EQ(log.take(),
              (QStringList{"MouseDown 1 0 8 8", "MouseUp 1 0 8 8", "notify Checked", "Change", "Click"}));

    press(box, {10, 10});
    release(box, {10, 10});
    EXPECT_FALSE(box.isChecked());
}

TEST_F(TickBoxMouse, ALockedControlRaisesClickButNeitherChangesNorLooksPressed) {
    box.setLocked(true);
    log.take();
    press(box, {10, 10});
    EXPECT_EQ(box.backColor(), Normal);
    // On an unlocked box a held move inside shows the pressed look, so the lock has to hold here
    // as well as on the press.
    moveHeld(box, {12, 12});
    EXPECT_EQ(box.backColor(), Normal);
    release(box, {10, 10});
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(log.take({"Click", "Change"}), QStringList{"Click"});
}

TEST_F(TickBoxMouse, LockingWhileTheButtonIsHeldStillEndsThePressedLookOnRelease) {
    // The lock arrives in the middle of the press, so the release has to restore the colour
    // although the control is locked by then.
    QObject::connect(&box, &TickBox::MouseDown, [this] { box.setLocked(true); });
    press(box, {10, 10});
    EXPECT_EQ(box.backColor(), Pressed);
    release(box, {10, 10});
    EXPECT_EQ(box.backColor(), Normal);
    EXPECT_FALSE(box.isChecked());
}

TEST_F(TickBoxMouse, ThePressedLookFollowsThePointerAcrossTheBorderAndOnlyThen) {
    const struct {
        QPoint at; // widget coordinates; the inner area starts at (2, 2)
        tickwell::ColorValue shown;
    } moves[] = {
        {{12, 12}, Pressed}, // still inside
        {{2, 10}, Normal},   // the inner area's left edge counts as outside
        {{-5, 10}, Normal},  // further out
        {{3, 10}, Pressed},  // back in
        {{18, 10}, Normal},  // the right edge: x equals the inner width
        {{17, 17}, Pressed}, {{10, 2}, Normal}, {{10, 18}, Normal}, {{10, 3}, Pressed},
    };
    press(box, {10, 10});
    for (const auto& [at, shown] : moves) {
        // A point is inside when both coordinates, less 2 for the border, are above 0 and below
        // 16: (3, 10) gives x = 1 and is in, (18, 10) gives 16 and is out.
        moveHeld(box, at);
        EXPECT_EQ(box.backColor(), shown) << at.x() << "," << at.y();
    }
    release(box, {10, 3});
    EXPECT_EQ(box.backColor(), Normal);
    EXPECT_EQ(log.take({"MouseMove"}).value(0), "MouseMove 1 0 10 10");
}

TEST_F(TickBoxMouse, AReleaseOutsideTheControlIsNoClick) {
    press(box, {10, 10});
    moveHeld(box, {40, 40});
    release(box, {40, 40});
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(log.take({"Click", "Change"}), QStringList{});
}

TEST_F(TickBoxMouse, ADoubleClickRaisesDblClickWithoutChangingChecked) {
    press(box, {10, 10});
    release(box, {10, 10});
    // Qt delivers the second press of a double click as this event type, then a second release,
    // which here raises MouseUp but no Click.
    sendMouse(box, QEvent::MouseButtonDblClick, {10, 10});
    release(box, {10, 10});
    EXPECT_TRUE(box.isChecked()); // from the first click alone
    EXPECT_EQ(log.take({"Change", "Click", "DblClick", "MouseUp"}),
              (QStringList{"MouseUp 1 0 8 8", "Change", "Click", "DblClick", "MouseUp 1 0 8 8"}));
}

TEST_F(TickBoxMouse, OtherButtonsLookPressedButDoNotClick) {
    press(box, {10, 10}, Qt::RightButton);
    EXPECT_EQ(box.backColor(), Pressed);
    release(box, {10, 10}, Qt::RightButton);
    EXPECT_EQ(box.backColor(), Normal);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(log.take(), (QStringList{"MouseDown 2 0 8 8", "MouseUp 2 0 8 8"}));
}

} // namespace
