#pragma once

#include <quillo/component.h>

#include <QDateTime>
#include <QString>

#include "quillo/Regional.h"

namespace quillo::scanner {

// A component value as the user's regional settings write it: date-times without a date part as
// the time alone, numbers with the regional decimal point, texts unchanged.
QString RegionalValueText(const quillo::component::Value& value);

// A date-time value (days since 1899-12-30, the fraction the time of day) as a local date-time;
// day 0 carries no date.
DateTimeValue DateTimeFromDays(double days);

// The current moment with whole seconds, as log entries show it.
DateTimeValue DateTimeFromLocal(const QDateTime& moment);

} // namespace quillo::scanner
