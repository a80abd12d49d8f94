/*
 * Pins exact decimal arithmetic on amounts: which texts are accepted, how results round, and how
 * they are written plainly and in German style.
 */
#include "Decimal.h"

#include <gtest/gtest.h>

namespace quillo::erechnung {
namespace {

Decimal D(const char* text) {
    return Decimal::Parse(text).value();
}

TEST(ERechnungDecimalTest, ReadsPlainDecimalsAndNothingElse) {
    EXPECT_EQ(D("12.50").text(), "12.50");
    EXPECT_EQ(D("-0.5").text(), "-0.50");
    EXPECT_EQ(D("+7").text(0), "7");
    EXPECT_EQ(D("0.000000001").text(), "0.000000001");
    // The last text has nineteen digits, which a signed 64-bit integer could hold; it is refused
    // all the same.
    for (const char* bad : {"", "-", ".", "1,5", "1e3", " 1", "1.2.3", "0x10", "1234567890123456789"})
        EXPECT_FALSE(Decimal::Parse(bad)) << bad;
}

TEST(ERechnungDecimalTest, AddsMultipliesAndRoundsExactly) {
    // 0.1 + 0.2 is exactly 0.3, as it never is in floating point.
    EXPECT_EQ(D("0.1") + D("0.2"), D("0.3"));
    // 1234.56 times 19 over 100 is 234.5664, which rounds up to 234.57.
    EXPECT_EQ((D("1234.56") * D("19")).divided(100, 2), D("234.57"));
    EXPECT_EQ((D("0.05") * D("7")).divided(100, 2), D("0.00"));
    EXPECT_EQ(D("2.345").rounded(2), D("2.35"));
    // Halves round away from zero, so -2.345 goes to -2.35.
    EXPECT_EQ(D("-2.345").rounded(2), D("-2.35"));
    EXPECT_EQ(D("-2.344").rounded(2), D("-2.34"));
    EXPECT_LT(D("-1"), D("0.5"));
}

TEST(ERechnungDecimalTest, WritesGermanAmounts) {
    EXPECT_EQ(D("1234567.5").german(), "1.234.567,50");
    EXPECT_EQ(D("-1469.13").german(), "-1.469,13");
    EXPECT_EQ(D("0").german(), "0,00");
    EXPECT_EQ(D("19").german(0), "19");
    // The argument is a minimum: 7.5 keeps its one decimal.
    EXPECT_EQ(D("7.5").german(0), "7,5");
}

} // namespace
} // namespace quillo::erechnung
