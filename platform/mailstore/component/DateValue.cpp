#include "DateValue.h"

#include <chrono>
#include <ctime>

namespace quillo::mailstore {

double DaysFromUnix(std::int64_t unixTime) {
    using namespace std::chrono;
    const std::time_t time = static_cast<std::time_t>(unixTime);
    std::tm local{};
    localtime_r(&time, &local);
    const year_month_day date{year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                              day(static_cast<unsigned>(local.tm_mday))};
    const auto days = (sys_days(date) - sys_days(year(1899) / December / 30)).count();
    const double fraction = (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    // Before the epoch the whole days count back while the time of day still counts forward.
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

} // namespace quillo::mailstore
