#pragma once

// A private X display for window tests: Xvfb on a display number it picks itself, and, while an
// OpenboxSession lives, the openbox window manager on it. Both processes end with their object.
// Start-up waits for readiness (Xvfb reports its display, openbox announces itself on the root
// window), bounded, never for a fixed time.

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace quillo::scanner::gui::testing {

class PrivateDisplay {
public:
    // Throws std::runtime_error when Xvfb cannot be started.
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    QString name() const { return name_; } // ":<number>"

private:
    pid_t pid_ = -1;
    QString name_;
};

class OpenboxSession {
public:
    // Throws std::runtime_error when openbox cannot be started or does not take the display.
    explicit OpenboxSession(const QString& display);
    ~OpenboxSession();
    OpenboxSession(const OpenboxSession&) = delete;
    OpenboxSession& operator=(const OpenboxSession&) = delete;

private:
    QTemporaryDir home_; // openbox keeps its cache there instead of in the user's home
    pid_t pid_ = -1;
};

} // namespace quillo::scanner::gui::testing
