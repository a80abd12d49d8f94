/*
 * Helps the logon loop tell an outage from a lasting failure and wait between tries while staying
 * responsive to events and stop requests.
 */
#include "quillo/scanner/StoreLogon.h"

#include "quillo/stop_request.h"

#include <poll.h>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

QString LogonFailedText(const QString& reason) {
    return u"Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?\r\r"_s + reason;
}

// The match is on the start of the message, so these prefixes must keep the exact wording of the
// errors; otherwise an outage would end the program instead of being waited out.
bool ServerUnreachable(const QString& reason) {
    static const QString prefixes[] = {u"Cannot find the IMAP server "_s,
                                       u"Cannot connect to the IMAP server "_s,
                                       u"The connection to the IMAP server "_s};
    return std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](const QString& prefix) { return reason.startsWith(prefix); });
}

bool WaitUnlessStopped(std::chrono::milliseconds wait, const std::function<void()>& pendingEvents) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    const int stopFd = qc_stop_fd();
    while (!qc_stop_requested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return true;
        // A stop request wakes the poll through the descriptor. Without one, the count of 0 makes
        // it a plain sleep, and slices of at most 100 ms keep events flowing.
        pollfd stop{stopFd, POLLIN, 0};
        poll(&stop, stopFd >= 0 ? 1 : 0,
             static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 100)));
        pendingEvents();
    }
    return false;
}

} // namespace quillo::scanner
