/*
 * Checks that ColumnRatios() shares out the width by the widest text of each column, with a lower
 * limit for short texts. Texts are measured at ten units per character, so the expected widths can
 * be counted by hand.
 */
#include "ColumnRatios.h"

#include <gtest/gtest.h>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;

namespace {

// Ten units per character keeps the expected shares readable.
int TenPerCharacter(const QString& text) {
    return int(text.size()) * 10;
}

// The version and count texts are fixed and shorter than the limits of their columns, so just the
// three arguments can widen a column.
DefinitionRowView Row(const QString& archive, const QString& target, const QString& method) {
    return {archive, target, method, QStringLiteral("1.0"), QStringLiteral("0"), true};
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct RatioCase {
    const char* name;
    QList<DefinitionRowView> rows;
    std::array<double, 6> widths; // expected, before dividing by their sum
};

class ColumnRatiosTest : public testing::TestWithParam<RatioCase> {};

TEST_P(ColumnRatiosTest, SharesFollowTheWidestTextOfEachColumn) {
    const RatioCase& c = GetParam();
    const ColumnShares shares = ColumnRatios(c.rows, TenPerCharacter);
    double sum = 0;
    for (double w : c.widths)
        sum += w;
    // Without definitions the widths add up to 670, so column 4 expects 70 / 670.
    // "Eingang/Rechnungen 2026" has 23 characters and gives 230, while "FILEDROP" would give 80
    // and stays at 120.
    for (int i = 0; i < kGridColumns; ++i)
        EXPECT_DOUBLE_EQ(shares[i], c.widths[i] / sum) << "column " << i;
}

// "123456 + 132" is 12 characters, "Version" 7.
INSTANTIATE_TEST_SUITE_P(Grid, ColumnRatiosTest,
                         testing::Values(RatioCase{"NoDefinitions", {}, {120, 120, 120, 120, 70, 120}},
                                         RatioCase{"ShortTextsKeepTheCountWidth",
                                                   {Row("A", "/t", "FD")},
                                                   {120, 120, 120, 120, 70, 120}},
                                         RatioCase{"WidestTextPerColumn",
                                                   {Row("Eingang/Rechnungen 2026", "/srv/x", "FILEDROP"),
                                                    Row("Post", "/srv/export/rechnungen", "M")},
                                                   {120, 230, 220, 120, 70, 120}}),
                         [](const testing::TestParamInfo<RatioCase>& info) { return info.param.name; });

TEST(ColumnRatios, VeryLongArchiveNamesTakeTheLargestShareWhileTheVersionColumnStaysNarrow) {
    const QString longName(200, u'a');
    const ColumnShares shares = ColumnRatios({Row(longName, "/t", "FILEDROP")}, TenPerCharacter);
    for (int i : {0, 2, 3, 4, 5})
        EXPECT_LT(shares[i], shares[1]) << "column " << i;
    // Dividing two shares cancels the common sum, so this holds whatever width the long name adds.
    EXPECT_DOUBLE_EQ(shares[4] / shares[0], 70.0 / 120.0);
}

} // namespace
