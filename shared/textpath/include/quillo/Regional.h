#pragma once

// Number and date-time text. "Regional" means the default QLocale(): the user's locale (from
// LANG/LC_ALL) unless a test pins another with QLocale::setDefault; "plain" means the settings
// file's own form.

#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo {

// 1, 1.5, .1, -.5: '.' as decimal point, no leading 0 below one, no trailing zeros,
// 15 significant digits.
QString PlainNumberText(double value);

// The user's number text without group separators: "1,5" under German settings.
QString RegionalNumberText(double value);

// A date-time as the system holds it: a time alone has no date part.
struct DateTimeValue {
    std::optional<QDate> date;
    QTime time{0, 0, 0};

    bool operator==(const DateTimeValue&) const = default;
};

// The regional standard text: the time alone without a date part ("02:00:00" under German
// settings), else date and time ("16.12.2026 02:00:00"); years always have four digits.
QString RegionalDateTimeText(const DateTimeValue& value);

// Parses a date and time or a time alone in the regional format, seconds optional, one-digit
// fields allowed; the time may also be 24-hour "HH:MM" or "HH:MM:SS" in any locale. nullopt when it
// is no such text (a two-digit year included).
std::optional<DateTimeValue> ParseRegionalDateTime(const QString& text);

} // namespace quillo
