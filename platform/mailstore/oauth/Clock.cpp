#include "Clock.h"

#include "quillo/stop_request.h"

#include <poll.h>
#include <thread>

namespace quillo::mailstore::oauth {
namespace {

class SystemClock : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
    // Ends early when the program is asked to end; the caller looks at the stop request.
    void sleepFor(std::chrono::seconds duration) override {
        pollfd stop{qc_stop_fd(), POLLIN, 0};
        if (stop.fd < 0)
            std::this_thread::sleep_for(duration);
        else
            poll(&stop, 1, static_cast<int>(std::chrono::milliseconds(duration).count()));
    }
};

} // namespace

Clock& Clock::System() {
    static SystemClock clock;
    return clock;
}

} // namespace quillo::mailstore::oauth
