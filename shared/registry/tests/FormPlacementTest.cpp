/*
 * Checks the placement functions against a real hive file in a temporary directory. One
 * table-driven test covers the limits, the special states and odd texts; others cover the section
 * name, a full round from closing to reopening, and failures of the store. The failure test looks
 * at both the returned placement and the report text, since the functions do not throw a
 * RegistryError to the window.
 */
#include "quillo/FormPlacement.h"
#include "quillo/Registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace quillo;

namespace {

const TwipsRect kBuiltIn{1200, 900, 12540, 7605};
// At 15 twips to the pixel, 1920 gives 28800 and 1080 gives 16200.
const TwipsSize kScreen{28800, 16200}; // 1920 x 1080 pixels
constexpr RestoredPlacement::State kNormal = RestoredPlacement::Normal;

// dir must stay declared before hive: the hive's path is built from it, and members are destroyed
// in reverse order, so the hive goes before its directory is removed.
class FormPlacement : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<hive::Hive> hive = hive::openHive(dir.filePath(QStringLiteral("hive.sqlite3")));
    std::ostringstream report;

    RestoredPlacement restore(const TwipsSize& screen = kScreen) {
        return RestoreFormPlacement(*hive, QStringLiteral("frmQuillo"), kBuiltIn, screen, report);
    }
};

TEST_F(FormPlacement, StoredValuesAreHeldToTheScreenAndTheLimits) {
    struct Case {
        const char* what;
        std::map<QString, QString> stored;
        TwipsSize screen;
        RestoredPlacement expected;
    };
    // Each expected rectangle is left, top, width, height. For the texts case, " 4000.5 twips"
    // rounds to the even 4000, "abc" counts as 0 and is raised to the minimum height of 500, and
    // "1e3" reads as 1000. In the minimized case the stored Left does not set positionStored.
    const QList<Case> cases = {
        // The built-in position stands for wherever the window system puts the window.
        {"nothing stored", {}, kScreen, {kNormal, kBuiltIn}},
        {"nothing stored, small screen", {}, {9600, 7200}, {kNormal, {1200, 900, 9600, 7200}}},
        {"too low", {{"Height", "200"}}, kScreen, {kNormal, {1200, 900, 12540, 500}}},
        {"only the top", {{"Top", "300"}}, kScreen, {kNormal, {1200, 300, 12540, 7605}, true}},
        {"too narrow", {{"Width", "300"}}, kScreen, {kNormal, {1200, 900, 1000, 7605}}},
        {"larger than the screen",
         {{"Height", "99999"}, {"Width", "99999"}, {"Top", "0"}, {"Left", "0"}},
         kScreen,
         {kNormal, {0, 0, 28800, 16200}, true}},
        {"far off the left and top",
         {{"Left", "-480000"}, {"Width", "3000"}, {"Top", "-480000"}, {"Height", "3000"}},
         kScreen,
         {kNormal, {0, 0, 3000, 3000}, true}},
        {"beyond the right and bottom",
         {{"Left", "28301"}, {"Top", "15701"}},
         kScreen,
         {kNormal, {0, 0, 12540, 7605}, true}},
        {"just inside the right and bottom",
         {{"Left", "28300"}, {"Top", "15700"}},
         kScreen,
         {kNormal, {28300, 15700, 12540, 7605}, true}},
        {"partly off the left",
         {{"Left", "-100"}, {"Width", "8000"}},
         kScreen,
         {kNormal, {-100, 900, 8000, 7605}, true}},
        {"texts read as their leading number",
         {{"Width", " 4000.5 twips"}, {"Height", "abc"}, {"Left", "1e3"}},
         kScreen,
         {kNormal, {1000, 900, 4000, 500}, true}},
        {"minimized", {{"State", "1"}, {"Left", "5000"}, {"Width", "2000"}}, kScreen, {kNormal, kBuiltIn}},
        {"maximized", {{"State", "2"}, {"Width", "2000"}}, kScreen, {RestoredPlacement::Maximized, kBuiltIn}},
    };
    for (const Case& c : cases) {
        // Removes what the previous case stored; without this its values would leak into cases
        // that expect the built-in ones.
        hive->deleteKey(QStringLiteral("SOFTWARE"));
        for (const auto& [key, text] : c.stored)
            SaveRegSetting(*hive, "Quillo", "QuilloWindow", key, text);
        EXPECT_EQ(restore(c.screen), c.expected) << c.what;
    }
    // Odd texts and positions off the screen are corrected silently; only store failures are
    // reported.
    EXPECT_EQ(report.str(), "");
}

TEST_F(FormPlacement, TheWindowNameIsTheObjectNameLessALeadingFrm) {
    const QList<QPair<QString, QString>> cases = {
        {"frmQuillo", "Quillo"}, {"FrmQuillo", "FrmQuillo"}, {"Quillo", "Quillo"}, {"frmfrmX", "frmX"}};
    for (const auto& [objectName, windowName] : cases)
        EXPECT_EQ(placementWindowName(objectName), windowName);
}

TEST_F(FormPlacement, ClosingStoresTheGeometryAndTheRoundedGridWidthsForTheNextOpening) {
    // The left edge lies off the screen on purpose: -100 + 8000 leaves 7900 visible, so the
    // position must come back unchanged.
    const TwipsRect closed{-100, 2000, 8000, 6000};
    // The two halves have even whole parts, so rounding to even gives 1500 and 2500 where rounding
    // up would give 1501 and 2501.
    ASSERT_TRUE(
        StoreFormPlacement(*hive, "frmQuillo", closed, {1000.4, 1500.5, 2500.5, 0, 99.6, 12345}, report));

    EXPECT_EQ(restore(), (RestoredPlacement{kNormal, closed, true}));
    const QStringList widths = {"1000", "1500", "2500", "0", "100", "12345"};
    // The default "-" equals no expected width, so a column that was not stored fails the
    // comparison.
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(GetRegSetting(*hive, "Quillo", "Grid", QStringLiteral("Width%1").arg(column), "-"),
                  widths[column]);
    QList<hive::NamedValue> values;
    ASSERT_EQ(hive->listValues(QStringLiteral("SOFTWARE\\Ambervale\\Quillo\\QuilloWindow"), values),
              hive::Ok);
    QStringList order;
    for (const hive::NamedValue& value : values)
        order.append(value.name);
    // The names are listed in the order they were written, which is not alphabetical, and closing
    // adds no State.
    EXPECT_EQ(order, (QStringList{"Top", "Left", "Height", "Width"}));
}

TEST_F(FormPlacement, AStoreThatFailsIsReportedAndTheWindowStillOpensAndCloses) {
    // A number where a text is expected makes the read of Height raise, and that one value is
    // enough to lose the whole placement.
    ASSERT_EQ(hive->writeValue(QStringLiteral("SOFTWARE\\Ambervale\\Quillo\\QuilloWindow"), "Height",
                               hive::Value::dword(3000)),
              hive::Ok);
    EXPECT_EQ(restore(), (RestoredPlacement{kNormal, kBuiltIn}));
    // The number is 0x80040000 + 2000 + 4, the type of a DWORD value, printed as a signed decimal.
    EXPECT_NE(report.str().find("error -2147219500 (Registry data not a string)"), std::string::npos)
        << report.str();

    const QString path = dir.filePath(QStringLiteral("damaged.sqlite3"));
    QFile garbage(path);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(2048, 'g'));
    // Closing flushes the bytes to disk before the hive opens the file.
    garbage.close();
    hive = hive::openHive(path);
    // Empties the report so that the search below cannot match text from the first half of the
    // test.
    report.str("");
    EXPECT_EQ(restore(), (RestoredPlacement{kNormal, kBuiltIn}));
    // The empty braces stand for six widths of 0.
    EXPECT_FALSE(StoreFormPlacement(*hive, "frmQuillo", kBuiltIn, {}, report));
    EXPECT_NE(report.str().find("Storing the placement of the window frmQuillo failed"), std::string::npos)
        << report.str();
}

} // namespace
