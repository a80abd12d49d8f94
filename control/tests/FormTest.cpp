/*
 * Drives the real form through mouse clicks, key presses and scroll bar actions, and checks what
 * it shows, what it puts into the session and which files appear. Each test first adjusts the
 * session or the plug-in catalogue, then calls Open(), which creates, fills and shows the form
 * around a scripted user interface, a recording folder picker and a clock set by hand. Controls
 * are found by object name, so those names are part of what the tests rely on. Saving is judged by
 * the session rows, saved() and the files on disk.
 */
#include "quillo/control/FrmQuilloControl.h"

#include "SessionFixture.h"
#include "quillo/ScriptedUi.h"
#include "quillo/control/PluginDropDown.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace quillo;
using namespace quillo::control;

namespace {

// The red part sits in the lowest byte, so 0x000000FF is pure red, the reverse of Qt's own QRgb
// order.
constexpr quint32 kGreen = 0x0000FF00;
constexpr quint32 kRed = 0x000000FF;

class ListedPlugins : public PluginCatalog {
public:
    QList<PluginListing> plugins;
    QList<PluginListing> list() const override { return plugins; }
};

// Values the form takes over when it is filled must be set before Open(). pickedFolder and now may
// change later, because the seams read them at each call.
class FormTest : public quillo::control::testing::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        session.realName = "/srv/david/.Eingang";
        // The unit is a tenth of a minute: 10 shows as "1" and 25 as "2,5".
        session.settings.scanIntervalTicks = 10;
        catalog.plugins = {{"FILEDROP", "Anhänge in das Zielverzeichnis kopieren"},
                           {"PROBE", "Nur zum Test"}};
    }

    // Builds, fills and shows the form, as start-up leaves it.
    FrmQuilloControl& Open() {
        FormSeams seams;
        // Stands in for the real folder dialog, which would block the test. It records title and
        // start path, then returns pickedFolder as it is at that moment; an empty string plays a
        // cancelled dialog.
        seams.pickFolder = [this](QWidget*, const QString& title, const QString& startPath) {
            dialogTitles << title;
            dialogStarts << startPath;
            return pickedFolder;
        };
        // The lambda captures this, not the value, so raising now later moves the form's time
        // forward without any waiting.
        seams.clock = [this] { return now; };
        QString error;
        // The unique_ptr takes over the form from create. On a second Open() in one test the new
        // form is created before the old one is deleted.
        form.reset(FrmQuilloControl::create(session, catalog, ui, seams, &error));
        EXPECT_TRUE(form) << error.toStdString();
        form->fill();
        form->show();
        form->activateWindow();
        // Keyboard focus exists only in an active window. Without this wait
        // QApplication::focusWidget() could still be null and the focus and list tests would
        // depend on timing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        return *form;
    }

    // Searches the whole tree below the form by name and type together, so controls inside the
    // frames are found too, and a control of another type under the same name counts as missing.
    template <typename W> W* Child(const char* name) {
        W* child = form->findChild<W*>(QLatin1String(name));
        EXPECT_TRUE(child) << name;
        return child;
    }
    // The box is read through its Qt properties, which keeps the tests independent of its C++
    // type.
    quint32 ActiveColour() const { return form->activeBox()->property("BackColor").toUInt(); }
    bool ActiveChecked() const { return form->activeBox()->property("Checked").toBool(); }

    ListedPlugins catalog;
    quillo::testing::ScriptedUi ui;
    QString pickedFolder;
    QStringList dialogTitles;
    QStringList dialogStarts;
    double now = 1000.0;
    // Declared last so that it is destroyed first, while catalog, ui and the base class's session,
    // from which it was created, still exist.
    std::unique_ptr<FrmQuilloControl> form;
};

} // namespace

TEST_F(FormTest, AnArchiveWithoutARowOpensEmptyWithARedUncheckedBoxAndTheDefaults) {
    Open();
    EXPECT_EQ(Child<QLineEdit>("txtShowname")->text(), "Eingang");
    EXPECT_EQ(Child<QLineEdit>("txtRealname")->text(), "/srv/david/.Eingang");
    EXPECT_EQ(Child<QLineEdit>("txtMethode")->text(), "");
    EXPECT_EQ(Child<QLineEdit>("txtTargetDir")->text(), "");
    EXPECT_FALSE(ActiveChecked());
    EXPECT_EQ(ActiveColour(), kRed);
    EXPECT_EQ(Child<QLineEdit>("txtScanInterval")->text(), "1");
    EXPECT_EQ(Child<QTimeEdit>("dtpDownTime")->text(), "00:00");
    EXPECT_FALSE(Child<QCheckBox>("chkDoDown")->isChecked());
    EXPECT_TRUE(Child<QLabel>("lblCopyright")->text().endsWith("QuilloControl (1.3)-55"));
}

TEST_F(FormTest, AnArchiveWithARowShowsItAsStoredAndAShutDownOfFiveCountsAsOne) {
    session.definitions = {{"Anderes", "/x", "M", "1"}, {"EINGANG", target, "FILEDROP", "1"}};
    // Counts from 1, with 0 for an archive that has no row: 2 selects definitions[1], the
    // "EINGANG" row.
    session.currentDefinition = 2;
    session.settings.scanIntervalTicks = 25;
    session.settings.downTime = DateTimeValue{std::nullopt, QTime(22, 15)};
    session.settings.doDownAtDownTime = 5;
    Open();
    EXPECT_EQ(Child<QLineEdit>("txtMethode")->text(), "FILEDROP");
    EXPECT_EQ(Child<QLineEdit>("txtTargetDir")->text(), target);
    EXPECT_TRUE(ActiveChecked());
    EXPECT_EQ(ActiveColour(), kGreen);
    EXPECT_EQ(Child<QLineEdit>("txtScanInterval")->text(), "2,5");
    EXPECT_EQ(Child<QTimeEdit>("dtpDownTime")->text(), "22:15");
    EXPECT_TRUE(Child<QCheckBox>("chkDoDown")->isChecked());
    // The session itself is changed from 5 to 1, not just the check box, so a later save starts
    // from the normalised value.
    EXPECT_EQ(session.settings.doDownAtDownTime, 1);

    QTest::mouseClick(form->activeBox(), Qt::LeftButton);
    EXPECT_EQ(ActiveColour(), kRed) << "red at once when unchecked";
    QTest::mouseClick(Child<QPushButton>("cmdOK"), Qt::LeftButton);
    EXPECT_TRUE(form->saved());
    // The second row is rewritten in place: the archive takes the display name "Eingang" instead
    // of the stored capitals, and the unchecked box becomes "0".
    EXPECT_EQ(session.definitions.value(1), (ControlRow{"Eingang", target, "FILEDROP", "0"}));
}

TEST_F(FormTest, ControlsSitAtTheirPlacesInPixelsOfFifteenTwips) {
    Open();
    EXPECT_EQ(form->size(), QSize(602, 328));
    const struct {
        const char* name;
        QRect geometry;
    } cases[] = {
        {"fraFor1", {8, 56, 585, 161}},   {"cmdMethodenwahl", {551, 106, 17, 17}},
        {"fraForAll", {8, 224, 585, 57}}, {"vscUpDownScanInterval", {139, 28, 12, 21}},
        {"cmdOK", {520, 296, 73, 25}},
    };
    // QWidget::geometry() is relative to the parent, so a control inside a frame is measured from
    // that frame and not from the form.
    for (const auto& c : cases)
        EXPECT_EQ(Child<QWidget>(c.name)->geometry(), c.geometry) << c.name;
}

TEST_F(FormTest, EveryTextFitsAndNoneRunsIntoTheControlBesideIt) {
    Open();
    for (const char* frameName : {"fraFor1", "fraForAll"}) {
        const auto* frame = Child<QGroupBox>(frameName);
        // Direct children share the frame's coordinate origin, which makes their positions
        // comparable; the inner parts of compound controls are left out.
        const QList<QWidget*> controls = frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* text : controls) {
            const auto* label = qobject_cast<const QLabel*>(text);
            const auto* check = qobject_cast<const QCheckBox*>(text);
            if (!label && !check)
                continue;
            const std::string name = text->objectName().toStdString();
            // A label needs only the width of its text, whereas a check box also needs room for
            // its indicator, which sizeHint() includes.
            if (label)
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                          label->contentsRect().width())
                    << name;
            else
                EXPECT_LE(check->sizeHint().width(), check->width()) << name;
            EXPECT_LE(text->geometry().right(), frame->contentsRect().right()) << name;
            for (const QWidget* other : controls) {
                // Two controls share a row when their vertical ranges overlap. A control at y 80
                // to 96 and one at 106 to 122 do not, since 106 <= 96 fails.
                const bool sameRow =
                    other->y() <= text->geometry().bottom() && text->y() <= other->geometry().bottom();
                // Looking only at neighbours further right tests each pair from its left-hand
                // side. Hidden controls take no space on screen and may overlap.
                if (other != text && other->x() > text->x() && sameRow && !other->isHidden()) {
                    EXPECT_LT(text->geometry().right(), other->x())
                        << name << " runs into " << other->objectName().toStdString();
                }
            }
        }
    }
    // The fields keep their right edges, where the buttons on and beside them are.
    EXPECT_EQ(Child<QLineEdit>("txtMethode")->geometry().right(), 568);
    // QRect::right() is x + width - 1, so a right edge of 528 means the field's last pixel column,
    // not the first one after it.
    EXPECT_EQ(Child<QLineEdit>("txtTargetDir")->geometry().right(), 528);
    EXPECT_EQ(form->activeBox()->geometry(), QRect(Child<QLineEdit>("txtMethode")->x(), 80, 17, 17));
}

TEST_F(FormTest, TabWalksTheFormTopToBottomAndLeftToRightAndBackToTheStart) {
    Open();
    const QStringList tabStops = {"txtShowname", "txtRealname", "chkQuilloAktivieren", "txtMethode",
                                  "cmdMethodenwahl", "txtTargetDir", "cmdBrowse", "txtScanInterval",
                                  // the time picker takes Tab from its hours to its minutes first
                                  "chkDoDown", "dtpDownTime", "dtpDownTime", "cmdCancel", "cmdOK",
                                  "txtShowname"};
    // The control holding the focus, named as the form names it (a time picker's inner editor
    // stands for the picker).
    auto focused = [this] {
        // Climbs from the focused widget to the first ancestor with a name of its own. Names
        // starting with "qt_" are those Qt gives its inner widgets, such as the line edit in a
        // time picker, and are passed over.
        for (QWidget* w = QApplication::focusWidget(); w && w != form.get(); w = w->parentWidget()) {
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
                return w->objectName();
        }
        return QString("(none)");
    };
    Child<QLineEdit>("txtShowname")->setFocus(Qt::TabFocusReason);
    QStringList walked = {focused()};
    // Starts at 1 because the starting field is already recorded: fourteen expected stops take
    // thirteen presses. The last press must wrap round to txtShowname.
    for (qsizetype i = 1; i < tabStops.size(); ++i) {
        // The receiver is looked up afresh on each round, as every press is meant to move the
        // focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << focused();
    }
    // Joined into one string so that a failure prints the whole path, not just the first stop that
    // differs.
    EXPECT_EQ(walked.join(" > ").toStdString(), tabStops.join(" > ").toStdString());
}

TEST_F(FormTest, TheScrollBarStepsOneTableStepPerMoveWhateverTheMoveAndShowsGermanNumbers) {
    Open();
    auto* bar = Child<QScrollBar>("vscUpDownScanInterval");
    auto* text = Child<QLineEdit>("txtScanInterval");

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); // the lower arrow
    EXPECT_EQ(text->text(), "1,5");
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(text->text(), "1");
    // A page step also moves by one table step: below 10 tenths the table goes on in single
    // tenths, so 10 becomes 9.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(text->text(), "0,9");
    EXPECT_EQ(session.settings.scanIntervalTicks, 9);

    // The thumb dragged from 0.9 minutes all the way down still makes one step.
    bar->setSliderDown(true);
    bar->setSliderPosition(600);
    bar->setSliderDown(false);
    EXPECT_EQ(text->text(), "1");
    // The bar must be put back from 600 to the stepped value 10; otherwise the next move would
    // start from where the thumb was dropped.
    EXPECT_EQ(bar->value(), 10);
}

TEST_F(FormTest, TheMethodListOpensClosesOnTheButtonAndReopensOnlyAfterTheQuietTime) {
    Open();
    auto* grid = Child<QTableWidget>("grdCombo");
    auto* button = Child<QToolButton>("cmdMethodenwahl");
    ASSERT_FALSE(grid->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->rowCount(), 2);
    // Two rows of 285 twips plus 20 make 590 twips, converted to pixels by Px.
    EXPECT_EQ(grid->height(), Px(2 * 285 + 20));
    // Under the method field: 1680 twips where the labels leave the field at its place.
    const auto* field = Child<QLineEdit>("txtMethode");
    // The field's x counts from its frame and the list's from the form, so the frame's own x has
    // to be added before comparing.
    EXPECT_EQ(grid->geometry().left(), field->x() + Child<QGroupBox>("fraFor1")->x());
    EXPECT_EQ(grid->width(), field->width());
    EXPECT_EQ(grid->item(1, 1)->text(), "Nur zum Test");

    // The press takes the focus from the list, which closes it; the click must not reopen it.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(grid->isVisible());

    // The clock has stood still since the list closed, which is why the click above could not
    // reopen it. Half a second is past the 0.3 s that ListReopenGuard demands.
    now += 0.5;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(grid->isVisible());
}

TEST_F(FormTest, ARowTakenFromTheListIsSavedAsThePlainPluginName) {
    Open();
    pickedFolder = target;
    QTest::mouseClick(Child<QToolButton>("cmdBrowse"), Qt::LeftButton);
    // A click into the method field opens the list just as the button does.
    QTest::mouseClick(Child<QLineEdit>("txtMethode"), Qt::LeftButton);
    auto* grid = Child<QTableWidget>("grdCombo");
    ASSERT_TRUE(grid->isVisible());
    // visualItemRect() answers in viewport coordinates, so the click has to go to the viewport;
    // sent to the table itself it would be offset by frame and headers.
    const QRect cell = grid->visualItemRect(grid->item(0, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());

    EXPECT_FALSE(grid->isVisible());
    EXPECT_EQ(Child<QLineEdit>("txtMethode")->text(), "FILEDROP: Anhänge in das Zielverzeichnis kopieren");
    QTest::mouseClick(form->activeBox(), Qt::LeftButton);
    EXPECT_EQ(ActiveColour(), kGreen);
    QTest::mouseClick(Child<QPushButton>("cmdOK"), Qt::LeftButton);

    EXPECT_TRUE(form->saved());
    EXPECT_FALSE(form->isVisible());
    // The session began without rows, so the new one is the first. Only the part before the colon
    // of the shown method text is stored.
    EXPECT_EQ(session.definitions.value(0), (ControlRow{"Eingang", target, "FILEDROP", "1"}));
    EXPECT_TRUE(QFile::exists(session.controlFilePath));
    EXPECT_EQ(dialogTitles, QStringList{"Bitte Zielverzeichnis auswählen"});
}

TEST_F(FormTest, TheFolderDialogOpensWithoutAStartPathAndWhenCancelledEmptiesTheFieldAndOkThenSavesNothing) {
    session.definitions = {{"Eingang", target, "FILEDROP", "1"}};
    session.currentDefinition = 1;
    Open();
    pickedFolder.clear();
    QTest::mouseClick(Child<QToolButton>("cmdBrowse"), Qt::LeftButton);
    // Exactly one call with an empty start path is expected; an empty list would mean that the
    // picker was never asked.
    EXPECT_EQ(dialogStarts, QStringList{QString()}) << "not at the target " << target.toStdString();
    EXPECT_EQ(Child<QLineEdit>("txtTargetDir")->text(), "");

    QTest::mouseClick(Child<QPushButton>("cmdOK"), Qt::LeftButton);
    // A refused save leaves the form open, so the user can correct the field.
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(QFile::exists(session.controlFilePath));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "QuilloControl Validation");
}

TEST_F(FormTest, WithoutPluginsTheListSaysSoAndStaysClosed) {
    catalog.plugins.clear();
    Open();
    QTest::mouseClick(Child<QToolButton>("cmdMethodenwahl"), Qt::LeftButton);
    EXPECT_FALSE(Child<QTableWidget>("grdCombo")->isVisible());
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "Keine PlugIns für Quillo in " + session.codeFolder + " gefunden");
    EXPECT_EQ(ui.shown[0].title, "QuilloControl");
    EXPECT_EQ(ui.shown[0].icon, Icon::None);
}

TEST_F(FormTest, AbbrechenAndClosingByTheFrameWriteNothing) {
    // Both ways out run against the same session and paths, so a file written by the first would
    // also fail the second.
    for (const bool byFrame : {false, true}) {
        Open();
        if (byFrame)
            form->close();
        else
            QTest::mouseClick(Child<QPushButton>("cmdCancel"), Qt::LeftButton);
        EXPECT_FALSE(form->isVisible());
        EXPECT_FALSE(form->saved());
        EXPECT_FALSE(QFile::exists(session.controlFilePath));
        EXPECT_FALSE(QFile::exists(session.settingsFilePath));
    }
}
