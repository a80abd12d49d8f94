#pragma once

#include "FileIo.h"

#include <chrono>
#include <string>

namespace quillo::mailstore::oauth {

// Where the browser comes back after the sign-in: a listener on 127.0.0.1 at a free port. Without
// a browser on this machine, the user pastes the address the browser ended at instead.
class LoopbackRedirect {
public:
    LoopbackRedirect();

    // "http://127.0.0.1:<port>/"
    const std::string& uri() const { return uri_; }
    // The address the browser was sent to (from the listener, or one line pasted on `pasteFd`).
    // Requests without a query (a browser's favicon) are answered and waited past.
    std::string wait(int pasteFd, std::chrono::seconds bound) const;

private:
    // The request target of one connection, answered with a page that says what happened.
    std::string answerOne() const;

    UniqueFd listener_;
    std::string uri_;
};

} // namespace quillo::mailstore::oauth
