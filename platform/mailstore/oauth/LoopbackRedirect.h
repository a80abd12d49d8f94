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
    // The address the browser was sent back to with `state` (from the listener), or one line pasted
    // on `pasteFd`. Any other local program may connect too: a request without that state (a
    // browser's favicon, a stray or forged return) is answered with a short page and waited past, a
    // client that has not sent its request line within a few seconds is cut, and several
    // connections are served at once. Throws StoreError after `bound` or when the program is asked
    // to end.
    std::string wait(int pasteFd, const std::string& state, std::chrono::seconds bound) const;

private:
    UniqueFd listener_;
    std::string uri_;
};

} // namespace quillo::mailstore::oauth
