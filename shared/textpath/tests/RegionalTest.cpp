/*
 * Checks numbers, dates and times as text, both in the plain settings form and in the regional
 * form. The regional functions take no locale but use the default QLocale, so the fixtures set it
 * before each test and put the system locale back afterwards. One fixture pins German settings for
 * exact texts; the other runs the same checks under a list of locales.
 */
#include "quillo/Regional.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// The regional helpers follow the default locale; German settings are pinned for every test here.
class GermanSettings : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // The default locale holds for the whole process, so leaving it set would change the results
    // of later tests.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// The zero before the decimal point is dropped, also after a minus sign, and -0 loses its sign.
// The sum 0.1 + 0.2 differs from 0.3 only beyond the fifteen digits written.
TEST(PlainNumberText, WritesThePlainSettingsForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1, "1"},    {1.5, "1.5"},      {0.1, ".1"},          {0, "0"},
        {-0.0, "0"}, {-0.5, "-.5"},     {-2.25, "-2.25"},     {3276.7, "3276.7"},
        {10, "10"},  {0.1 + 0.2, ".3"}, {123 / 10.0, "12.3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillo::PlainNumberText(c.value), QLatin1String(c.text)) << c.value;
}

TEST_F(GermanSettings, PlainNumberTextIgnoresTheRegionalFormat) {
    EXPECT_EQ(quillo::PlainNumberText(1.5), QStringLiteral("1.5"));
}

TEST_F(GermanSettings, RegionalNumberTextUsesTheRegionalDecimalSeparator) {
    EXPECT_EQ(quillo::RegionalNumberText(1.5), QStringLiteral("1,5"));
    // A group separator would give "1.234,5", which is why none may appear.
    EXPECT_EQ(quillo::RegionalNumberText(1234.5), QStringLiteral("1234,5"));
    EXPECT_EQ(quillo::RegionalNumberText(2), QStringLiteral("2"));
}

TEST_F(GermanSettings, DateTimeTextHasTheDateOnlyWhenTheValueHasOne) {
    EXPECT_EQ(quillo::RegionalDateTimeText({std::nullopt, QTime(2, 0, 0)}), QStringLiteral("02:00:00"));
    EXPECT_EQ(quillo::RegionalDateTimeText({QDate(2026, 12, 16), QTime(2, 0, 0)}),
              QStringLiteral("16.12.2026 02:00:00"));
}

// "1.2.2026  7:30" has two blanks: the date is cut at the first, at index 8, and the remaining "
// 7:30" is trimmed before it is read as a time. A date without a time is refused, while a time
// without a date is accepted.
TEST_F(GermanSettings, ParsesRegionalDateTimesAndTimes) {
    using quillo::DateTimeValue;
    const struct {
        QString text;
        std::optional<DateTimeValue> value;
    } cases[] = {
        {"02:00:00", DateTimeValue{std::nullopt, QTime(2, 0, 0)}},
        {"23:59", DateTimeValue{std::nullopt, QTime(23, 59, 0)}},
        {" 00:00:00 ", DateTimeValue{std::nullopt, QTime(0, 0, 0)}},
        {"16.12.2026 02:00:00", DateTimeValue{QDate(2026, 12, 16), QTime(2, 0, 0)}},
        {"16.12.2026 02:00", DateTimeValue{QDate(2026, 12, 16), QTime(2, 0, 0)}},
        {"2:05:09", DateTimeValue{std::nullopt, QTime(2, 5, 9)}},
        {"1.2.2026  7:30", DateTimeValue{QDate(2026, 2, 1), QTime(7, 30, 0)}},
        {"16.12.26 02:00:00", std::nullopt}, // a two-digit year leaves the century open
        {"", std::nullopt},
        {"morgen", std::nullopt},
        {"25:00:00", std::nullopt},
        {"31.02.2026 02:00:00", std::nullopt},
        {"16.12.2026", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillo::ParseRegionalDateTime(c.text), c.value) << c.text.toStdString();
}

// The parameter is the locale's name, such as "de_DE".
class EveryLocale : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()))); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// The values cover midnight, an afternoon time that a 12-hour clock must mark as such, and a year
// whose century would be lost with two digits. They hold whole seconds, since the text has no
// smaller part.
TEST_P(EveryLocale, DateTimeTextReadsBackAsTheSameValue) {
    const quillo::DateTimeValue values[] = {
        {std::nullopt, QTime(2, 0, 0)},
        {std::nullopt, QTime(13, 45, 7)},
        {QDate(1999, 1, 2), QTime(0, 0, 0)},
        {QDate(2026, 12, 16), QTime(23, 59, 59)},
    };
    for (const auto& value : values) {
        const QString text = quillo::RegionalDateTimeText(value);
        EXPECT_EQ(quillo::ParseRegionalDateTime(text), value) << text.toStdString();
    }
}

// Plain 24-hour digits are tried after the regional forms, so "14:30" has to be read even where
// the locale wants AM or PM or writes other digits.
TEST_P(EveryLocale, TwentyFourHourTimesAreReadWhateverTheRegionalForm) {
    const struct {
        QString text;
        QTime time;
    } cases[] = {
        {"14:30", QTime(14, 30)},    {"14:30:15", QTime(14, 30, 15)}, {"02:00", QTime(2, 0)},
        {"2:05:09", QTime(2, 5, 9)}, {"00:00", QTime(0, 0)},          {" 23:59:59 ", QTime(23, 59, 59)},
    };
    for (const auto& c : cases) {
        // The parentheses around the value keep the macro from taking the comma inside the braces
        // as the start of another argument.
        EXPECT_EQ(quillo::ParseRegionalDateTime(c.text), (quillo::DateTimeValue{std::nullopt, c.time}))
            << c.text.toStdString();
    }
    // Hours and minutes out of range, a lone hour, a fourth part and trailing words have to be
    // refused under each locale in the list.
    for (const char* text : {"24:00", "14:60", "14", "14:30:15:00", "14.30 Uhr"})
        EXPECT_EQ(quillo::ParseRegionalDateTime(QString::fromLatin1(text)), std::nullopt) << text;
}

// Locales whose formats have a 12-hour clock, a two-digit year, a time zone in parentheses,
// blanks inside the date, literal text or other digits.
INSTANTIATE_TEST_SUITE_P(Regional, EveryLocale,
                         ::testing::Values("de_DE", "en_US", "fr_FR", "ja_JP", "ar_EG", "fa_IR", "ko_KR",
                                           "hu_HU", "bg_BG", "C"));

} // namespace
