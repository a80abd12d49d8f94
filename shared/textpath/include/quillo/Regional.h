#pragma once

// Number and date-time text. "Regional" means the user's locale (QLocale::system(), from
// LANG/LC_ALL); "plain" means the settings file's own form.

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo {

// 1, 1.5, .1: '.' as decimal point, no leading 0 below one, no trailing zeros.
QString PlainNumberText(double value);

// The user's number text: "1,5" under German settings.
QString RegionalNumberText(double value);

// A date-time as the system holds it: a time alone has no date part.
struct DateTimeValue {
    std::optional<QDate> date;
    QTime time{0, 0, 0};

    bool operator==(const DateTimeValue&) const = default;
};

// The regional standard text: the time alone without a date part ("02:00:00" under German
// settings), else date and time.
QString RegionalDateTimeText(const DateTimeValue& value);

// Parses a date-time or a time in the regional format; nullopt when it is no such text.
std::optional<DateTimeValue> ParseRegionalDateTime(const QString& text);

} // namespace quillo
