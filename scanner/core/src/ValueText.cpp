/*
 * Splits a day count or a QDateTime into a date and a time of whole seconds, and picks a value's
 * text by its kind: dates pass through the day-count split first, doubles are formatted as
 * numbers, the rest keep their own text.
 */
#include "quillo/scanner/ValueText.h"

#include <cmath>

namespace quillo::scanner {

using quillo::component::Kind;

DateTimeValue DateTimeFromDays(double days) {
    static const QDate kEpoch(1899, 12, 30);
    // The whole days count back before the epoch, the fraction always counts forward.
    double whole = std::trunc(days);
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    // Rounding can fill the day: 1.999999 gives 86400 seconds, which becomes day 2 at 00:00.
    // Without the carry, QTime would wrap to midnight a day early.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += days < 0 ? -1 : 1;
    }
    DateTimeValue value;
    value.time = QTime(0, 0).addSecs(seconds);
    // Below one whole day the date stays unset: 0.5 is just 12:00.
    if (whole != 0)
        value.date = kEpoch.addDays(static_cast<qint64>(whole));
    return value;
}

DateTimeValue DateTimeFromLocal(const QDateTime& moment) {
    const QTime time = moment.time();
    return {moment.date(), QTime(time.hour(), time.minute(), time.second())};
}

QString RegionalValueText(const quillo::component::Value& value) {
    switch (value.kind()) {
    case Kind::Date:
        return RegionalDateTimeText(DateTimeFromDays(value.toDate().days));
    case Kind::Double:
        return RegionalNumberText(value.toDouble());
    default:
        return QString::fromStdString(value.toText());
    }
}

} // namespace quillo::scanner
