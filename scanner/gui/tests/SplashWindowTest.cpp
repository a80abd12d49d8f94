/*
 * Checks the splash window's texts and size, and which keys and clicks close it. Labels are found
 * by object name, and input is simulated with QTest.
 */
#include "SplashWindow.h"
#include "Twips.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillo::scanner::gui;

namespace {

// A missing label yields a marker text, so the comparison fails with a readable message instead of
// a null access.
QString LabelText(const SplashWindow& splash, const char* name) {
    const QLabel* label = splash.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

TEST(SplashWindow, ShowsTitleVersionAndTheWaitingNotice) {
    SplashWindow splash;
    EXPECT_EQ(LabelText(splash, "lblProductName"), "Quillo");
    EXPECT_EQ(LabelText(splash, "lblVersion"), "Version 2.3.49");
    EXPECT_EQ(LabelText(splash, "lblPlatform"), "");
    EXPECT_TRUE(LabelText(splash, "lblCopyright").contains("Ambervale"));
    EXPECT_EQ(LabelText(splash, "lblWarning"),
              "Quillo geladen. Bitte warten, Verbindung zum David Server wird aufgebaut");
    EXPECT_EQ(splash.size(), QSize(Pixels(7275), Pixels(4155)));
    EXPECT_TRUE(splash.windowTitle().isEmpty());
}

struct KeyCase {
    Qt::Key key;
    bool closes;
};

TEST(SplashWindow, AnyKeyThatTypesACharacterClosesIt) {
    for (const KeyCase& c :
         {KeyCase{Qt::Key_A, true}, KeyCase{Qt::Key_5, true}, KeyCase{Qt::Key_Return, true},
          KeyCase{Qt::Key_Escape, true}, KeyCase{Qt::Key_Space, true}, KeyCase{Qt::Key_Shift, false},
          KeyCase{Qt::Key_F5, false}}) {
        // A fresh window for each key, because a closing key would leave nothing to test the next
        // one on.
        SplashWindow splash;
        splash.show();
        QTest::keyClick(&splash, c.key);
        EXPECT_EQ(!splash.isVisible(), c.closes) << QTest::toString(c.key);
    }
}

TEST(SplashWindow, AClickOnTheFreeAreaOfTheFrameClosesItButNotOneOnATextLabel) {
    SplashWindow splash;
    splash.show();
    QLabel* warning = splash.findChild<QLabel*>("lblWarning");
    // The click on the label comes first, while the window is still open; the second click then
    // closes it.
    QTest::mouseClick(warning, Qt::LeftButton, {}, warning->rect().center());
    EXPECT_TRUE(splash.isVisible());
    // At 15 twips to the pixel this is the point (200, 10), close to the frame's top edge.
    QTest::mouseClick(splash.frame(), Qt::LeftButton, {}, QPoint(Pixels(3000), Pixels(150)));
    EXPECT_FALSE(splash.isVisible());
}

} // namespace
