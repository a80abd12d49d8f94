#include "quillo/Regional.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

// The regional helpers follow the default locale; German settings are pinned for every test here.
class GermanSettings : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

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
    EXPECT_EQ(quillo::RegionalNumberText(1234.5), QStringLiteral("1234,5"));
    EXPECT_EQ(quillo::RegionalNumberText(2), QStringLiteral("2"));
}

TEST_F(GermanSettings, DateTimeTextHasTheDateOnlyWhenTheValueHasOne) {
    EXPECT_EQ(quillo::RegionalDateTimeText({std::nullopt, QTime(2, 0, 0)}), QStringLiteral("02:00:00"));
    EXPECT_EQ(quillo::RegionalDateTimeText({QDate(2026, 12, 16), QTime(2, 0, 0)}),
              QStringLiteral("16.12.2026 02:00:00"));
}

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
        {"", std::nullopt},
        {"morgen", std::nullopt},
        {"25:00:00", std::nullopt},
        {"31.02.2026 02:00:00", std::nullopt},
        {"16.12.2026", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quillo::ParseRegionalDateTime(c.text), c.value) << c.text.toStdString();
}

TEST_F(GermanSettings, DateTimeTextReadsBackAsTheSameValue) {
    const quillo::DateTimeValue values[] = {
        {std::nullopt, QTime(13, 45, 7)},
        {QDate(1999, 1, 2), QTime(0, 0, 0)},
        {QDate(2026, 12, 16), QTime(23, 59, 59)},
    };
    for (const auto& value : values)
        EXPECT_EQ(quillo::ParseRegionalDateTime(quillo::RegionalDateTimeText(value)), value);
}

} // namespace
