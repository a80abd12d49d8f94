#pragma once

#include <cstdint>

namespace quillo::mailstore {

// A moment as the component ABI's date-time: days since 1899-12-30 00:00 in local time.
double DaysFromUnix(std::int64_t unixTime);

} // namespace quillo::mailstore
