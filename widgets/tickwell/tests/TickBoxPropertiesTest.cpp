/*
 * Checks the property rules of TickBox, partly by name through Qt's property system, as a host
 * would, and partly through the setters. A log attached to the box shows which calls notify.
 * Accepted values notify even when nothing changes, refused ones do not, and Checked alone ignores
 * a value it already holds.
 */
#include "EventLog.h"

#include "quillo/tickwell/TickBox.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <climits>

using tickwell::TickBox;

namespace {

struct NamedValue {
    const char* name;
    QVariant value;
};

TEST(TickBoxProperties, ANewControlHasEveryPropertyAtItsDefault) {
    const TickBox box;
    const NamedValue defaults[] = {
        {"CheckedChanged", false},  {"Checked", false},   {"CheckMark", 97}, {"CheckMarkSize", 12},
        {"BorderStyle", 2},         {"Locked", false},    {"Enabled", true}, {"ForeColor", 0x80000012u},
        {"BackColor", 0x80000005u}, {"CheckByKey", true},
    };
    for (const auto& [name, value] : defaults)
        EXPECT_EQ(box.property(name), value) << name;
    EXPECT_EQ(box.font().pointSize(), 12);
}

TEST(TickBoxProperties, EverySetterThatAcceptsItsValueNotifiesTheHostWithThePropertysName) {
    const NamedValue accepted[] = {
        {"Checked", true},          {"CheckMark", 114},         {"CheckMarkSize", 30},
        {"BorderStyle", 0},         {"Locked", true},           {"Enabled", false},
        {"ForeColor", 0x000000FFu}, {"BackColor", 0x00FFFFFFu}, {"CheckByKey", false},
    };
    for (const auto& [name, value] : accepted) {
        TickBox box;
        EventLog log(box);
        // The result matters: for a name the class does not declare, setProperty() creates a
        // dynamic property and returns false, and the read on the next line would still find the
        // value.
        ASSERT_TRUE(box.setProperty(name, value)) << name;
        EXPECT_EQ(box.property(name), value) << name;
        // The filter leaves out the Change event that setting Checked raises as well.
        EXPECT_EQ(log.take({"notify"}), QStringList{QStringLiteral("notify %1").arg(name)}) << name;
    }

    // Setting a property to the value it holds still notifies (only Checked is different).
    TickBox box;
    EventLog log(box);
    box.setLocked(false);
    EXPECT_EQ(log.take(), QStringList{"notify Locked"});
}

TEST(TickBoxProperties, SettingCheckedToTheValueItHoldsDoesNothingAtAll) {
    TickBox box;
    EventLog log(box);

    box.setChecked(true);
    box.setChecked(true);
    EXPECT_EQ(log.take(), (QStringList{"notify Checked", "Change"}));
    EXPECT_TRUE(box.checkedChanged());

    // Only the host clears the flag, and that notifies nobody.
    box.setCheckedChanged(false);
    // The box is still checked from above, so this repeated call must not raise the flag the host
    // has just cleared.
    box.setChecked(true);
    EXPECT_FALSE(box.checkedChanged());
    EXPECT_EQ(log.take(), QStringList{});

    box.setChecked(false);
    EXPECT_TRUE(box.checkedChanged());
    EXPECT_EQ(log.take(), (QStringList{"notify Checked", "Change"}));
}

TEST(TickBoxProperties, RefusedValuesLeaveThePropertyAsItWasAndNotifyNobody) {
    // The values lie next to valid ones: 98 follows the check glyph's 97, -97 is its negative, and
    // 3 and -1 are just outside the border styles 0 to 2.
    const NamedValue refused[] = {
        {"CheckMark", 98}, {"CheckMark", 0}, {"CheckMark", -97}, {"BorderStyle", 3}, {"BorderStyle", -1},
    };
    for (const auto& [name, value] : refused) {
        TickBox box;
        const QVariant before = box.property(name);
        EventLog log(box);
        // The result is not checked because it tells whether the name and type fitted, not whether
        // the setter kept the value.
        box.setProperty(name, value);
        EXPECT_EQ(box.property(name), before) << name << " " << value.toInt();
        EXPECT_EQ(log.take(), QStringList{}) << name << " " << value.toInt();
    }
}

TEST(TickBoxProperties, CheckMarkSizeIsClampedToFourThroughOneHundredAndSizesTheFont) {
    const struct {
        qint32 given, kept;
    } cases[] = {{2, 4}, {4, 4}, {5, 5}, {50, 50}, {100, 100}, {500, 100}, {INT_MIN, 4}, {INT_MAX, 100}};
    for (const auto& [given, kept] : cases) {
        TickBox box;
        EventLog log(box);
        box.setCheckMarkSize(given);
        EXPECT_EQ(box.checkMarkSize(), kept) << given;
        EXPECT_EQ(box.font().pointSize(), kept) << given;
        // A clamped value counts as accepted, so 500 is kept as 100 and still notifies once.
        EXPECT_EQ(log.take(), QStringList{"notify CheckMarkSize"}) << given;
    }
}

TEST(TickBoxProperties, EnabledIsTheControlsOwnSettingWhateverItsParentsState) {
    QWidget form;
    // The form owns the box and deletes it when it goes out of scope.
    auto* box = new TickBox(&form);
    form.setEnabled(false);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->isControlEnabled());

    box->setControlEnabled(false);
    // Qt does not enable a child again with its parent if the child was disabled explicitly, so
    // both answers stay false.
    form.setEnabled(true);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isControlEnabled());
}

} // namespace
