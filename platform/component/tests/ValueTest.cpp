/*
 * Checks how values convert to numbers and text, how they copy, and how dates map to calendar
 * time, through the C++ wrapper and the C functions it builds on. The conversion cases are tables
 * run by one helper that takes the conversion as a member pointer, so a new case is one more row.
 * The last test calls a function with C linkage and expects 1.
 */
#include "quillo/component.h"

#include <gtest/gtest.h>

#include <functional>

namespace qc = quillo::component;

namespace {

// Each conversion gives the expected value or fails with the expected error number.
template <class T> struct ConversionCase {
    qc::Value value;
    T expected;
    // When this is not 0 the conversion has to throw, and `expected` is ignored.
    int32_t error = 0;
};

template <class T>
void expectConversions(const std::vector<ConversionCase<T>>& cases, T (qc::Value::*convert)() const) {
    for (const auto& c : cases) {
        SCOPED_TRACE(qc::Value::kindName(c.value.kind()));
        if (c.error == 0) {
            EXPECT_EQ((c.value.*convert)(), c.expected);
        } else {
            try {
                (void)(c.value.*convert)();
                // Reached only when the conversion returned; the failure is recorded without
                // throwing, so the remaining rows still run.
                ADD_FAILURE() << "no error";
            } catch (const qc::ComponentError& e) {
                EXPECT_EQ(e.number, c.error) << e.description;
            }
        }
    }
}

TEST(ComponentValue, NumbersConvertRoundingHalvesToEvenAndRefuseTextThatIsNoNumber) {
    // 2.5 and 3.5 both lie halfway and go to the even neighbours 2 and 4; rounding halves up would
    // give 3 for the first. An empty value counts as 0, while a boolean is refused.
    expectConversions<int32_t>({{int16_t(-7), -7},
                                {2.5, 2},
                                {3.5, 4},
                                {" 12 ", 12},
                                {"12abc", 0, QC_E_TYPE_MISMATCH},
                                {3e10, 0, QC_E_OVERFLOW},
                                {true, 0, QC_E_TYPE_MISMATCH},
                                {qc::Value(), 0}},
                               &qc::Value::toInt32);
    expectConversions<int16_t>({{int32_t(32767), 32767}, {int32_t(32768), 0, QC_E_OVERFLOW}},
                               &qc::Value::toInt16);
}

TEST(ComponentValue, TextOfEveryPrintableKind) {
    expectConversions<std::string>({{qc::Value(), ""},
                                    {int32_t(-3), "-3"},
                                    {2.5, "2.5"},
                                    {true, "True"},
                                    {std::string_view("a\0b", 3), std::string("a\0b", 3)},
                                    {qc::Object(), "", QC_E_TYPE_MISMATCH},
                                    {qc::Date{1}, "", QC_E_TYPE_MISMATCH}},
                                   &qc::Value::toText);
}

TEST(ComponentValue, CopiesAreDeepAndArraysKeepEveryElement) {
    const std::vector<std::string> texts{"", "eins", std::string("zw\0ei", 5)};
    qc::Value original(texts);
    qc::Value copy = original;
    original = qc::Value("replaced");
    EXPECT_EQ(copy.toTexts(), texts);
    EXPECT_EQ(original.toText(), "replaced");

    qc_value raw{};
    ASSERT_EQ(qc_value_set_text_array(&raw, 2), 0);
    // With two elements the valid indexes are 0 and 1, so 2 is refused. Element 0 is never set and
    // reads back as empty text.
    EXPECT_EQ(qc_value_set_array_text(&raw, 2, "x", -1), QC_E_BAD_INDEX);
    EXPECT_EQ(qc_value_set_array_text(&raw, 1, "x", -1), 0);
    EXPECT_EQ(qc::Value::adopt(raw).toTexts(), (std::vector<std::string>{"", "x"}));
    EXPECT_EQ(raw.kind, QC_KIND_EMPTY);
    // The adoption above left `raw` empty, so it is no longer an array and the kind is at fault,
    // not the index.
    EXPECT_EQ(qc_value_set_array_text(&raw, 0, "x", -1), QC_E_TYPE_MISMATCH);
    EXPECT_EQ(qc_value_set_text_array(&raw, -1), QC_E_INVALID_CALL);
    EXPECT_EQ(qc_value_set_text(nullptr, "x", -1), QC_E_INVALID_CALL);
    EXPECT_EQ(qc_value_copy(&raw, nullptr), QC_E_INVALID_CALL);
}

TEST(ComponentValue, DatesMapToCalendarTimeOnBothSidesOfTheEpoch) {
    // Day 0 is 30 December 1899. Before it, the fraction still counts forward within the day:
    // 06:00 on the 29th is day -1 with a quarter, written -1.25, where a plain time line would
    // give -0.75.
    const struct {
        qc::Date::Civil civil;
        double days;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0, 0}, 0.0},       {{1899, 12, 31, 12, 0, 0, 0}, 1.5},
        {{1899, 12, 29, 6, 0, 0, 0}, -1.25},     {{1900, 3, 1, 0, 0, 0, 0}, 61.0},
        {{2026, 12, 16, 18, 0, 0, 0}, 46372.75},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(qc::Date::fromCivil(c.civil).days, c.days);
        EXPECT_EQ(qc::Date{c.days}.toCivil(), c.civil);
    }
    const qc::Date::Civil withMilliseconds{2024, 2, 29, 23, 59, 59, 999};
    EXPECT_EQ(qc::Date::fromCivil(withMilliseconds).toCivil(), withMilliseconds);
}

} // namespace

extern "C" int32_t plain_c_round_trip(void);

TEST(ComponentValue, TheHeaderServesPlainC) {
    EXPECT_EQ(plain_c_round_trip(), 1);
}
