/*
 * Pins exact strings and values for the mail log's text and for how plug-in values are turned into
 * dates and regional text. Each test passes literal input to free functions, so no scanner or
 * store is involved. The one state they touch in common is Qt's default locale, which the last
 * test changes while it runs.
 */
#include "quillo/scanner/MailLog.h"
#include "quillo/scanner/ValueText.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using quillo::DateTimeValue;

namespace {

// Only the low byte of the number reaches the name: 10 is 0x0A and gives $0A, while 256 is 0x100
// and gives $00.
TEST(MailLog, AttachmentFilesCarryTheLastTwoHexDigitsOfTheirNumber) {
    const std::pair<int, QString> cases[] = {
        {1, u"/s/e.$01"_s},   {10, u"/s/e.$0A"_s},  {11, u"/s/e.$0B"_s},
        {255, u"/s/e.$FF"_s}, {256, u"/s/e.$00"_s},
    };
    for (const auto& [n, path] : cases)
        EXPECT_EQ(quillo::scanner::AttachmentPath(u"/s/e"_s, n), path) << n;
}

TEST(MailLog, LinesCarryElevenCharacterLabels) {
    for (const char16_t* label : {quillo::scanner::kSenderLabel, quillo::scanner::kSentLabel,
                                  quillo::scanner::kSubjectLabel, quillo::scanner::kAttachmentsLabel,
                                  quillo::scanner::kProcessedLabel, quillo::scanner::kResultLabel})
        EXPECT_EQ(QString::fromUtf16(label).size(), 11);
    // The label "Anhänge" is padded with four spaces to eleven characters, so the count begins in
    // the twelfth column.
    EXPECT_EQ(quillo::scanner::AttachmentsLine({}), u"Anhänge    0"_s);
    EXPECT_EQ(quillo::scanner::AttachmentsLine({u"a.pdf (3 KB)"_s, u"b.txt"_s}),
              u"Anhänge    2; a.pdf (3 KB); b.txt"_s);
    EXPECT_EQ(quillo::scanner::LogHeading(u"FILEDROP"_s, u"1.0-3"_s), u"FILEDROP  1.0-3"_s);
    // With both parts empty, the two separating spaces remain.
    EXPECT_EQ(quillo::scanner::LogHeading(QString(), QString()), u"  "_s);
}

TEST(ValueText, DateTimeValuesCountDaysFromTheEpochAndDayZeroHasNoDate) {
    // Day 0 is 30 December 1899. The fraction counts forward even for negative days: -1.25 is day
    // -1 at 06:00. 0.99999999 lies under a millisecond before midnight and rounds up into day 1.
    const std::pair<double, DateTimeValue> cases[] = {
        {0.25, {std::nullopt, QTime(6, 0)}},
        {1.5, {QDate(1899, 12, 31), QTime(12, 0)}},
        {-1.25, {QDate(1899, 12, 29), QTime(6, 0)}},
        {46007.0, {QDate(2025, 12, 16), QTime(0, 0)}},
        {0.99999999, {QDate(1899, 12, 31), QTime(0, 0)}},
    };
    for (const auto& [days, value] : cases)
        EXPECT_EQ(quillo::scanner::DateTimeFromDays(days), value) << days;
}

TEST(ValueText, ValuesAreWrittenInTheRegionalFormat) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    using quillo::component::Date;
    using quillo::component::Value;
    EXPECT_EQ(quillo::scanner::RegionalValueText(Value(Date{46007.5})), u"16.12.2025 12:00:00"_s);
    EXPECT_EQ(quillo::scanner::RegionalValueText(Value(Date{0.5})), u"12:00:00"_s);
    EXPECT_EQ(quillo::scanner::RegionalValueText(Value(2.5)), u"2,5"_s);
    EXPECT_EQ(quillo::scanner::RegionalValueText(Value("Absender <a@b.de>")), u"Absender <a@b.de>"_s);
    EXPECT_EQ(quillo::scanner::RegionalValueText(Value()), QString());
    // The default locale is process-wide, and a failed EXPECT does not leave the test, so this
    // line still runs after a mismatch.
    QLocale::setDefault(QLocale::system());
}

} // namespace
