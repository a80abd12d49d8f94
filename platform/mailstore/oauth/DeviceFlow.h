#pragma once

#include "TokenClient.h"

#include <ostream>

namespace quillo::mailstore::oauth {

// The device authorization grant (RFC 8628), for a machine without a browser: prints where to
// go and the code to enter, then polls the token endpoint at the server's interval (five seconds
// more after each slow_down) until the user approves, declines or the code expires.
Tokens SignInWithDeviceCode(const TokenClient& client, Clock& clock, const std::string& deviceUrl,
                            const std::string& scope, std::ostream& out);

} // namespace quillo::mailstore::oauth
