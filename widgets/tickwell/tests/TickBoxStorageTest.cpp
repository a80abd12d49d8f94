/*
 * Checks how TickBox saves its properties to a bag and loads them back. Saving offers each
 * property with its default, and the memory bag keeps only values that differ from it. Loading
 * bypasses the rules of the setters: it neither checks ranges nor notifies, but it still has to
 * bring the border and font into line with the loaded values.
 */
#include "EventLog.h"
#include "MouseEvents.h"

#include "quillo/tickwell/PropertyBag.h"
#include "quillo/tickwell/TickBox.h"

#include <gtest/gtest.h>

using tickwell::MemoryPropertyBag;
using tickwell::TickBox;

namespace {

// Keeps every call it gets, so the order and the defaults offered can be checked.
class RecordingBag : public tickwell::PropertyBag {
public:
    QVariant read(const QString&, const QVariant& defaultValue) const override { return defaultValue; }
    void write(const QString& name, const QVariant& value, const QVariant& defaultValue) override {
        calls << QStringLiteral("%1=%2 (default %3)").arg(name, value.toString(), defaultValue.toString());
    }
    QStringList calls;
};

// The invalid QVariant offered as default differs from every entry used here, so the bag stores
// them all, even one that equals the control's own default.
MemoryPropertyBag bagOf(const QList<MemoryPropertyBag::Entry>& entries) {
    MemoryPropertyBag bag;
    for (const auto& [name, value] : entries)
        bag.write(name, value, QVariant());
    return bag;
}

TEST(TickBoxStorage, ANewControlSavedUnchangedStoresNothingAndOffersTheNineNamesInOrder) {
    TickBox box;
    MemoryPropertyBag bag;
    box.saveProperties(bag);
    EXPECT_TRUE(bag.entries().isEmpty());

    // The memory bag drops defaults, so only a bag that records every call can show the names,
    // their order and the defaults offered.
    RecordingBag recorder;
    box.saveProperties(recorder);
    EXPECT_EQ(recorder.calls, (QStringList{
                                  "Checked=false (default false)",
                                  "CheckMark=97 (default 97)",
                                  "CheckMarkSize=12 (default 12)",
                                  "BorderStyle=2 (default 2)",
                                  "Locked=false (default false)",
                                  "CheckByKey=true (default true)",
                                  "BackColor=2147483653 (default 2147483653)",
                                  "ForeColor=2147483666 (default 2147483666)",
                                  "Enabled=true (default true)",
                              }));
}

TEST(TickBoxStorage, ChangedPropertiesComeBackInANewControlWithoutChangeOrNotification) {
    TickBox saved;
    saved.setChecked(true);
    saved.setCheckMark(TickBox::tkwchkcmk_Cross);
    saved.setCheckMarkSize(30);
    saved.setBorderStyle(TickBox::tkwchkbst_Flat);
    saved.setLocked(true);
    saved.setCheckByKey(false);
    saved.setBackColor(0x00FFFF00);
    saved.setForeColor(0x000000FF);
    saved.setControlEnabled(false);
    MemoryPropertyBag bag;
    saved.saveProperties(bag);
    // All nine values set above differ from their defaults, so none is left out.
    EXPECT_EQ(bag.entries().size(), 9);

    TickBox loaded;
    EventLog log(loaded);
    loaded.loadProperties(bag);
    for (const char* name : {"Checked", "CheckMark", "CheckMarkSize", "BorderStyle", "Locked", "CheckByKey",
                             "BackColor", "ForeColor", "Enabled"})
        EXPECT_EQ(loaded.property(name), saved.property(name)) << name;
    // The flat border is one pixel wide, so this fails if loading only stores the style number
    // without applying the frame.
    EXPECT_EQ(loaded.contentsRect(), QRect(1, 1, loaded.width() - 2, loaded.height() - 2));
    EXPECT_EQ(loaded.font().pointSize(), 30);
    EXPECT_FALSE(loaded.checkedChanged());
    EXPECT_EQ(log.take(), QStringList{});
}

TEST(TickBoxStorage, SavingWhileThePressedLookIsOnStoresTheColourGivenToTheControl) {
    TickBox box;
    box.resize(20, 20);
    box.setBackColor(0x0000FF00);
    press(box, {10, 10});
    ASSERT_EQ(box.backColor(), TickBox::ButtonFaceColor);
    MemoryPropertyBag bag;
    box.saveProperties(bag);
    // While the button is held backColor() returns the pressed colour, and saving that would make
    // it permanent after the next load.
    EXPECT_EQ(bag.read("BackColor", QVariant()), QVariant(0x0000FF00u));

    box.setBackColor(TickBox::DefaultBackColor);
    press(box, {10, 10});
    box.saveProperties(bag);
    EXPECT_EQ(bag.read("BackColor", QVariant()), QVariant()) << "a default drops the value stored before";
}

TEST(TickBoxStorage, StoredValuesAreTakenAsTheyAreWithoutRangeChecks) {
    TickBox box;
    // The setters would refuse 98 and clamp 500 to 100; loading keeps both. The colours show two
    // conversions: the signed value is negative but has the same 32 bits as 0x800000FF, and the
    // text "255" becomes 0x000000FF.
    box.loadProperties(bagOf({{"CheckMark", 98},
                              {"CheckMarkSize", 500},
                              {"BorderStyle", 7},
                              {"BackColor", qint32(0x800000FF)}, // kept signed by some hosts
                              {"ForeColor", "255"}}));
    EXPECT_EQ(box.checkMark(), 98);
    EXPECT_EQ(box.checkMarkSize(), 500);
    EXPECT_EQ(box.borderStyle(), 7);
    EXPECT_EQ(box.backColor(), 0x800000FFu);
    EXPECT_EQ(box.foreColor(), 0x000000FFu);
    EXPECT_EQ(box.frameStyle(), QFrame::WinPanel | QFrame::Sunken) << "an unknown style keeps the border";

    box.loadProperties(bagOf({{"CheckMarkSize", 0}, {"Checked", true}}));
    EXPECT_EQ(box.checkMarkSize(), 0);
    EXPECT_EQ(box.font().pointSize(), 1) << "a font needs at least one point";
    box.resize(20, 20);
    // The box is checked, so this paints the glyph at the stored size of 0 and shows that painting
    // copes with it.
    EXPECT_FALSE(box.grab().isNull());
}

TEST(TickBoxStorage, AValueTheBagCannotTurnIntoTheRightTypeLeavesTheDefault) {
    TickBox box;
    // Neither value converts to a number. QVariant's conversions return 0 on failure, and 0 is a
    // size that loading accepts, so a failed conversion has to be told apart from a stored 0.
    box.loadProperties(bagOf({{"CheckMarkSize", "large"}, {"BackColor", QVariant::fromValue(QRect())}}));
    EXPECT_EQ(box.checkMarkSize(), TickBox::DefaultCheckMarkSize);
    EXPECT_EQ(box.backColor(), TickBox::DefaultBackColor);
}

} // namespace
