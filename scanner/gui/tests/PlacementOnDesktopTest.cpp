// The main window's placement on a real X display: what one run stores is what the next run
// restores, under a window manager that frames the window and without one.

#include "MainWindow.h"
#include "PrivateDisplay.h"
#include "Twips.h"

#include "quillo/FormPlacement.h"
#include "quillo/Registry.h"
#include "quillo/ScriptedUi.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;
using quillo::TwipsRect;

namespace quillo {
void PrintTo(const TwipsRect& r, std::ostream* out) {
    *out << "left " << r.left << ", top " << r.top << ", width " << r.width << ", height " << r.height;
}
} // namespace quillo

namespace {

class PlacementOnDesktop : public ::testing::Test {
protected:
    void SetUp() override { qputenv("QUILLO_HIVE", hiveDir_.filePath("hive.sqlite3").toUtf8()); }

    static TwipsRect stored() {
        auto read = [](const char* key) {
            return quillo::GetRegSetting("Quillo", "QuilloWindow", QString::fromLatin1(key), "").toInt();
        };
        return {read("Left"), read("Top"), read("Width"), read("Height")};
    }

    static void store(const TwipsRect& r) { quillo::StoreFormPlacement("frmQuillo", r, {}); }

    // One start and stop: restore, show until the window stands, close; what was stored. The
    // window stands once it is mapped, framed when a window manager frames it, and as large
    // (and where, when that was stored) as it was told.
    TwipsRect run(bool framed, std::optional<TwipsRect> restored) {
        MainWindow window(ui_, clock_);
        window.restorePlacement();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QSize size = restored ? QSize(Pixels(restored->width), Pixels(restored->height))
                                    : QSize(Pixels(12540), Pixels(7605));
        const bool stands = QTest::qWaitFor(
            [&] {
                const QRect outer = window.frameGeometry();
                return (outer != window.geometry()) == framed && outer.size() == size &&
                       (!restored ||
                        outer.topLeft() == QPoint(Pixels(restored->left), Pixels(restored->top)));
            },
            10000);
        EXPECT_TRUE(stands) << "outer " << window.frameGeometry().x() << "," << window.frameGeometry().y()
                            << " " << window.frameGeometry().width() << "x" << window.frameGeometry().height()
                            << ", inner " << window.geometry().width() << "x" << window.geometry().height();
        EXPECT_TRUE(window.close());
        return stored();
    }

    // Three runs, the first with nothing stored, then one from a placement stored by hand.
    void expectRoundTrips(bool framed) {
        const TwipsRect first = run(framed, std::nullopt);
        EXPECT_EQ(first.width, 12540);
        EXPECT_EQ(first.height, 7605);
        EXPECT_EQ(run(framed, first), first);
        EXPECT_EQ(run(framed, first), first);

        const TwipsRect chosen{3000, 1500, 9000, 6000};
        store(chosen);
        EXPECT_EQ(run(framed, chosen), chosen);
        EXPECT_EQ(run(framed, chosen), chosen);
    }

    QTemporaryDir hiveDir_;
    quillo::testing::ScriptedUi ui_;
    SystemClock clock_;
};

TEST_F(PlacementOnDesktop, UnderAFramingWindowManagerEachRunStoresWhatItRestored) {
    const quillo::scanner::gui::testing::OpenboxSession openbox(qEnvironmentVariable("DISPLAY"));
    expectRoundTrips(true);
}

TEST_F(PlacementOnDesktop, TheVersionListOpensAtItsOuterSizeUnderAFramingWindowManager) {
    const quillo::scanner::gui::testing::OpenboxSession openbox(qEnvironmentVariable("DISPLAY"));
    VersionsListWindow list;
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QSize outer(Pixels(11685), Pixels(5040));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return list.frameGeometry() != list.geometry() && list.frameGeometry().size() == outer; },
        10000))
        << "outer " << list.frameGeometry().width() << "x" << list.frameGeometry().height();
}

TEST_F(PlacementOnDesktop, WithoutAWindowManagerEachRunStoresWhatItRestored) {
    expectRoundTrips(false);
}

} // namespace
