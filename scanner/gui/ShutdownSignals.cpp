/*
 * Turns SIGTERM and SIGINT into a Qt signal through a pipe that the handler and the object share.
 * install() makes the pipe and registers the handler; an object built afterwards watches the read
 * end, and drain() empties it and emits requested(). An object built while there is no pipe gets
 * no notifier and stays silent, so install() comes first.
 */
#include "ShutdownSignals.h"

#include "quillo/stop_request.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quillo::scanner::gui {

namespace {

int g_pipe[2] = {-1, -1};

extern "C" void onShutdownSignal(int) {
    // write() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    // A pass blocks the event loop: the store's network waits and the pass loop see this at once.
    qc_request_stop();
    const char byte = 1;
    // A full pipe fails the write instead of blocking, and the bytes already waiting still wake
    // the notifier.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool ShutdownSignals::install(QString* errorText) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        *errorText = QStringLiteral("cannot make the shutdown signal pipe: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT}) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            *errorText = QStringLiteral("cannot handle signal %1: %2")
                             .arg(signalNumber)
                             .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    return true;
}

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
    if (g_pipe[0] < 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &ShutdownSignals::drain);
}

void ShutdownSignals::drain() {
    char buffer[64];
    // Reads until the non-blocking pipe is empty; several signals caught together then give one
    // requested().
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
    emit requested();
}

} // namespace quillo::scanner::gui
