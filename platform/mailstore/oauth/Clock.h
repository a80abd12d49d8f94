#pragma once

#include <chrono>

namespace quillo::mailstore::oauth {

// Time as token expiry and polling see it; tests put days of simulated time through it.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // May end early when the program is asked to end (qc_stop_requested()).
    virtual void sleepFor(std::chrono::seconds duration) = 0;

    static Clock& System();
};

} // namespace quillo::mailstore::oauth
