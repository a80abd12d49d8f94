/*
 * Runs a table of inputs through EscapeOutsideText in both line break modes, with each row
 * becoming a test named by its first field.
 */
#include "quillo/OutsideText.h"

#include <gtest/gtest.h>

namespace quillo {
namespace {

struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view shown;
    // Differs from `shown` in the ForgedLine row alone, the one whose text holds CR and LF.
    std::string_view shownKeepingBreaks;
};

class OutsideTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(OutsideTextTest, ControlCharactersBecomeHexEscapes) {
    const Case& c = GetParam();
    EXPECT_EQ(EscapeOutsideText(c.text), c.shown);
    EXPECT_EQ(EscapeOutsideText(c.text, LineBreaks::Keep), c.shownKeepingBreaks);
    EXPECT_EQ(EscapeOutsideText(EscapeOutsideText(c.text)), c.shown) << "escaping twice changes nothing";
}

using namespace std::string_view_literals;

// The sv suffix keeps the NUL inside its literal, where a conversion from const char* would stop.
// Literals split before "2J" keep the hex escape from taking the 2 as another digit. ED A0 80
// encodes the surrogate D800, so its three bytes are refused and escaped one by one. GoogleTest
// needs the names to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Texts, OutsideTextTest,
    ::testing::Values(
        Case{"PlainAndUmlauts", "Rechnung März \\ 100 €", "Rechnung März \\ 100 €", "Rechnung März \\ 100 €"},
        Case{"TerminalTitleAndClear", "\x1b]0;owned-title\x07\x1b[2J", "\\x1B]0;owned-title\\x07\\x1B[2J",
             "\\x1B]0;owned-title\\x07\\x1B[2J"},
        Case{"NulTabDel", "a\0b\tc\x7f"sv, "a\\x00b\\x09c\\x7F", "a\\x00b\\x09c\\x7F"},
        Case{"ForgedLine", "refused\r\nQuillo: Eingang: 9 Erledigt",
             "refused\\x0D\\x0AQuillo: Eingang: 9 Erledigt", "refused\r\nQuillo: Eingang: 9 Erledigt"},
        Case{"C1ControlSequenceIntroducer",
             "\xc2\x9b"
             "2J",
             "\\xC2\\x9B2J", "\\xC2\\x9B2J"},
        Case{"BidiOverrideAndLineSeparator", "evil\xe2\x80\xaegpj.exe\xe2\x80\xa8",
             "evil\\xE2\\x80\\xAEgpj.exe\\xE2\\x80\\xA8", "evil\\xE2\\x80\\xAEgpj.exe\\xE2\\x80\\xA8"},
        Case{"BytesThatAreNoUtf8",
             "\x9b"
             "2J \xc3 \xed\xa0\x80",
             "\\x9B2J \\xC3 \\xED\\xA0\\x80", "\\x9B2J \\xC3 \\xED\\xA0\\x80"},
        Case{"SequenceCutAtTheEnd", "ab\xe2\x82", "ab\\xE2\\x82", "ab\\xE2\\x82"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillo
