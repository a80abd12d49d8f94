#pragma once

// The scanner's logon to the mail store: the message when it fails for good, and the wait when
// the store's server cannot be reached yet (a network that is not up at boot, a server restarting).

#include <QString>

#include <chrono>
#include <functional>

namespace quillo::scanner {

inline const QString kLogonFailedTitle = QStringLiteral("Quillo Logon fehlgeschlagen");

// The logon message, with the store's reason beneath it.
QString LogonFailedText(const QString& reason);

// True when the store's reason says its server could not be reached (its name not found, no
// connection, the connection lost while signing in): worth waiting for, unlike a refused sign-in
// or a certificate. The texts are the IMAP backend's (platform/mailstore/imap).
bool ServerUnreachable(const QString& reason);

// How long the scanner waits before it logs on again, unless QUILLO_LOGON_RETRY_SECONDS says.
inline constexpr std::chrono::seconds kDefaultLogonRetry{30};

// Waits, letting pendingEvents run every tenth of a second; false as soon as the program is asked
// to end (SIGTERM, SIGINT: the runtime's stop request).
bool WaitUnlessStopped(std::chrono::milliseconds wait, const std::function<void()>& pendingEvents);

} // namespace quillo::scanner
