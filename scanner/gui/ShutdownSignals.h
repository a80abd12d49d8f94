#pragma once

// SIGTERM and SIGINT as a Qt signal. The handler only writes a byte into a pipe; the event loop
// reads it, so no Qt work ever happens inside the handler. It also raises the process's stop
// request (quillo/stop_request.h), which a running pass sees while the event loop waits for it.

#include <QObject>
#include <QSocketNotifier>

#include <memory>

namespace quillo::scanner::gui {

class ShutdownSignals final : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; call early, so that a signal during start-up is held until the
    // event loop runs. False, with errorText set, when the pipe or a handler cannot be set up.
    static bool install(QString* errorText);

    // Starts delivering: a signal caught before now is delivered at once by the event loop.
    explicit ShutdownSignals(QObject* parent = nullptr);

signals:
    void requested();

private:
    void drain();

    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace quillo::scanner::gui
