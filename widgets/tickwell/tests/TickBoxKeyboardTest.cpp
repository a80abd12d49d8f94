/*
 * Tests how the tick box answers the keyboard. A table of single keystrokes covers which
 * characters check, uncheck or toggle it, and how Locked and CheckByKey suppress that. A second
 * test fixes the exact order of events for a letter, a key with Shift and a key that types
 * nothing. Both send keys with QTest and read the result from an EventLog.
 */
#include "EventLog.h"

#include "quillo/tickwell/TickBox.h"

#include <QTest>

#include <gtest/gtest.h>

using tickwell::TickBox;

namespace {

// One keystroke with the settings and state before it and the state expected after. The key column
// is used only when character is 0, and what names the row in failure messages.
struct KeyCase {
    const char* what;
    Qt::Key key;
    char character; // 0: sent as the key alone, with the text Qt gives it
    bool locked;
    bool checkByKey;
    bool checkedBefore;
    bool checkedAfter;
};

void type(TickBox& box, const KeyCase& c) {
    if (c.character)
        QTest::keyClick(&box, c.character);
    else
        QTest::keyClick(&box, c.key);
}

TEST(TickBoxKeyboard, CharacterKeysSetCheckedOnlyWhenUnlockedAndCheckByKey) {
    const KeyCase cases[] = {
        {"J checks", Qt::Key_J, 'J', false, true, false, true},
        {"j checks", Qt::Key_J, 'j', false, true, false, true},
        {"T checks", Qt::Key_T, 'T', false, true, false, true},
        {"t checks", Qt::Key_T, 't', false, true, false, true},
        {"1 checks", Qt::Key_1, '1', false, true, false, true},
        {"+ checks", Qt::Key_Plus, '+', false, true, false, true},
        {"J keeps a check", Qt::Key_J, 'J', false, true, true, true},
        {"N unchecks", Qt::Key_N, 'N', false, true, true, false},
        {"n unchecks", Qt::Key_N, 'n', false, true, true, false},
        {"F unchecks", Qt::Key_F, 'F', false, true, true, false},
        {"f unchecks", Qt::Key_F, 'f', false, true, true, false},
        {"0 unchecks", Qt::Key_0, '0', false, true, true, false},
        {"- unchecks", Qt::Key_Minus, '-', false, true, true, false},
        {"space checks", Qt::Key_Space, 0, false, true, false, true},
        {"space unchecks", Qt::Key_Space, 0, false, true, true, false},
        {"Return toggles", Qt::Key_Return, 0, false, true, false, true},
        {"Enter toggles", Qt::Key_Enter, 0, false, true, true, false},
        {"x does nothing", Qt::Key_X, 'x', false, true, false, false},
        {"Y does nothing", Qt::Key_Y, 'Y', false, true, true, true},
        {"an arrow does nothing", Qt::Key_Down, 0, false, true, false, false},
        {"locked: J does nothing", Qt::Key_J, 'J', true, true, false, false},
        {"locked: space does nothing", Qt::Key_Space, 0, true, true, true, true},
        {"without CheckByKey: J does nothing", Qt::Key_J, 'J', false, false, false, false},
        {"without CheckByKey: N does nothing", Qt::Key_N, 'N', false, false, true, true},
    };
    for (const KeyCase& c : cases) {
        // A new box for each row keeps one row's state from leaking into the next.
        TickBox box;
        // The starting state is set before the log is attached, so its own Change is not recorded.
        // Locked does not hinder setChecked; it only stops user input.
        box.setChecked(c.checkedBefore);
        box.setLocked(c.locked);
        box.setCheckByKey(c.checkByKey);
        EventLog log(box);
        type(box, c);
        EXPECT_EQ(box.isChecked(), c.checkedAfter) << c.what;
        // Change must come exactly once when the state differs and not at all otherwise: J on a
        // box already checked expects an empty list.
        const QStringList changes = c.checkedAfter == c.checkedBefore ? QStringList{} : QStringList{"Change"};
        EXPECT_EQ(log.take({"Change"}), changes) << c.what;
    }
}

TEST(TickBoxKeyboard, TheControlActsFirstAndThenRaisesKeyDownKeyPressAndKeyUp) {
    TickBox box;
    EventLog log(box);
    QTest::keyClick(&box, 'J');
    // KeyDown is raised before the box reacts, and KeyPress after it, so a KeyPress handler
    // already sees the new state. The 74 is both the key code and the character code of J.
    EXPECT_EQ(log.take(),
              (QStringList{"KeyDown 74 0", "notify Checked", "Change", "KeyPress 74", "KeyUp 74 0"}));

    // The modifier keys are keys of their own.
    QTest::keyClick(&box, Qt::Key_Return, Qt::ShiftModifier);
    // QTest presses and releases Shift around the key. Its press already carries shift state 1 and
    // its release carries 0; 16 is Shift and 13 is Return, as key and as character.
    EXPECT_EQ(log.take(), (QStringList{"KeyDown 16 1", "KeyDown 13 1", "notify Checked", "Change",
                                       "KeyPress 13", "KeyUp 13 1", "KeyUp 16 0"}));

    // Keys that type nothing raise only KeyDown and KeyUp.
    QTest::keyClick(&box, Qt::Key_F2, Qt::ControlModifier);
    // F2 is 0x70 + 1 = 113 and Control is 17 with state 2. The events carry no text, so the loop
    // that raises KeyPress has nothing to go through.
    EXPECT_EQ(log.take(), (QStringList{"KeyDown 17 2", "KeyDown 113 2", "KeyUp 113 2", "KeyUp 17 0"}));
}

} // namespace
