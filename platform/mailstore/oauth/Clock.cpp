#include "Clock.h"

#include <thread>

namespace quillo::mailstore::oauth {
namespace {

class SystemClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    void sleepFor(std::chrono::seconds duration) override { std::this_thread::sleep_for(duration); }
};

} // namespace

Clock& Clock::System() {
    static SystemClock clock;
    return clock;
}

} // namespace quillo::mailstore::oauth
