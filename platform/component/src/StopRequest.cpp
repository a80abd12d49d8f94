#include "quillo/stop_request.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

// Made before main, so the signal handler never has to make it; nothing reads it, so one byte
// keeps it readable for every poller.
struct StopPipe {
    int fds[2] = {-1, -1};
    StopPipe() {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    }
};
StopPipe g_pipe;

} // namespace

extern "C" {

void qc_request_stop(void) {
    const int savedErrno = errno;
    if (!g_stop.exchange(true) && g_pipe.fds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_pipe.fds[1], &byte, 1);
    }
    errno = savedErrno;
}

int qc_stop_requested(void) {
    return g_stop.load() ? 1 : 0;
}

int qc_stop_fd(void) {
    return g_pipe.fds[0];
}

} // extern "C"
