/*
 * Starts Xvfb and openbox as child processes and returns from each constructor only when the
 * program is ready for use. Xvfb reports its display number through a pipe; openbox counts as
 * ready once it has framed a probe window. Failures are thrown as exceptions, and the constructors
 * stop a child already started before passing them on. Each object owns one process id, which its
 * destructor signals and reaps.
 */
#include "PrivateDisplay.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace quillo::scanner::gui::testing {

namespace {

// Applies to each start separately, as the limit for the whole wait and not for a single poll.
constexpr int kStartTimeoutMs = 20000;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// The current environment with the given variables replaced or added.
QList<QByteArray> environmentWith(const QList<QPair<QByteArray, QByteArray>>& overrides) {
    QList<QByteArray> result;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray text(*entry);
        bool replaced = false;
        // The '=' belongs to the comparison: an override of HOME replaces "HOME=/x" but leaves
        // "HOMEPAGE=/x" alone.
        for (const auto& [name, value] : overrides)
            replaced = replaced || text.startsWith(name + '=');
        if (!replaced)
            result.append(text);
    }
    for (const auto& [name, value] : overrides)
        result.append(name + '=' + value);
    return result;
}

// Starts a program found on PATH; `keepFd`, when not -1, is handed to it as descriptor 3.
pid_t spawn(const QList<QByteArray>& arguments, const QList<QByteArray>& environment, int keepFd = -1) {
    // These arrays only point into the caller's byte arrays, which must live until the spawn call
    // returns. Both need a closing null pointer.
    std::vector<char*> argv;
    for (const QByteArray& argument : arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const QByteArray& entry : environment)
        envp.push_back(const_cast<char*>(entry.constData()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate does not inherit close-on-exec, so descriptor 3 stays open in the child while
    // a keepFd marked that way closes.
    if (keepFd != -1)
        posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = -1;
    // The error number is the return value; errno is not the place to look.
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail("cannot start " + arguments.first().toStdString() + ": " + std::strerror(error));
    return pid;
}

void stop(pid_t pid) {
    // An id of -1 means nothing was started. Passed to kill() it would signal every process the
    // user may signal, and 0 the whole process group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Waiting reaps the child and makes sure it has ended when this returns; a signal may
    // interrupt the wait, so it is repeated.
    while (waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
}

// Looks without reaping, so that stop() still owns the process id.
bool exited(pid_t pid) {
    // With WNOHANG, waitid also returns 0 when the child is still running. The zeroed si_pid then
    // tells the two cases apart.
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Reads what Xvfb writes to its display descriptor: the display number and a line end.
QString readDisplayNumber(int fd, pid_t xvfb) {
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray text;
    // The number may arrive in pieces: "1" and then "2\n" give ":12". Only the line end shows that
    // it is complete.
    while (!text.endsWith('\n')) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, int(deadline.remainingTime()));
        if (polled == 0)
            fail("Xvfb did not report a display within " + std::to_string(kStartTimeoutMs) + " ms");
        if (polled < 0 && errno == EINTR)
            continue;
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0 || exited(xvfb))
            fail("Xvfb ended before it reported a display");
        text.append(buffer, got);
    }
    return QStringLiteral(":") + QString::fromLatin1(text.trimmed());
}

struct XcbClose {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbClose>;

// Waits until the window manager frames a probe window: only then does it manage new windows
// (it announces itself on the root window while still starting up).
void waitForWindowManager(const QString& display, pid_t windowManager) {
    // xcb_connect returns a connection object even on failure, so the error is asked for
    // separately and the object still needs its disconnect.
    XcbConnection connection(xcb_connect(display.toLatin1().constData(), nullptr));
    if (xcb_connection_has_error(connection.get()))
        fail("cannot connect to the display " + display.toStdString());
    xcb_connection_t* c = connection.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    // Structure events on the probe include the reparenting by which a window manager puts it into
    // a frame.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, probe);
    xcb_flush(c);

    const QDeadlineTimer deadline(kStartTimeoutMs);
    bool framed = false;
    while (!framed) {
        if (exited(windowManager))
            fail("openbox ended before it took the display " + display.toStdString());
        pollfd ready{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&ready, 1, int(deadline.remainingTime())) == 0)
            fail("openbox did not frame a window within " + std::to_string(kStartTimeoutMs) + " ms");
        // Drains all that has been read, since poll() sees only the socket and not events xcb
        // already holds. The mask removes the bit that marks events sent by another client.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            framed = framed || (event->response_type & 0x7f) == XCB_REPARENT_NOTIFY;
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            fail("lost the display " + display.toStdString());
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
}

} // namespace

PrivateDisplay::PrivateDisplay() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fail(std::string("cannot make a pipe: ") + std::strerror(errno));
    try {
        pid_ =
            spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                  environmentWith({}), fds[1]);
        // The parent's write end must go, or read() would never see the end of the pipe when Xvfb
        // dies. The -1 keeps the handler below from closing it twice.
        close(fds[1]);
        fds[1] = -1;
        name_ = readDisplayNumber(fds[0], pid_);
    } catch (...) {
        if (fds[1] != -1)
            close(fds[1]);
        close(fds[0]);
        // A constructor that throws gets no destructor call, so the child must be stopped here.
        stop(pid_);
        throw;
    }
    close(fds[0]);
}

PrivateDisplay::~PrivateDisplay() {
    stop(pid_);
}

OpenboxSession::OpenboxSession(const QString& display) {
    // Home, cache and configuration all point into the temporary folder, which keeps the user's
    // own openbox settings out of the tests.
    const QByteArray home = home_.path().toUtf8();
    pid_ = spawn({"openbox", "--sm-disable"}, environmentWith({{"DISPLAY", display.toLatin1()},
                                                               {"HOME", home},
                                                               {"XDG_CACHE_HOME", home + "/cache"},
                                                               {"XDG_CONFIG_HOME", home + "/config"}}));
    try {
        waitForWindowManager(display, pid_);
    } catch (...) {
        stop(pid_);
        throw;
    }
}

OpenboxSession::~OpenboxSession() {
    // Runs before home_ is destroyed, so openbox has ended by the time its folder is removed.
    stop(pid_);
}

} // namespace quillo::scanner::gui::testing
