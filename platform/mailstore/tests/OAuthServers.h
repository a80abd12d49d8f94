#pragma once

#include "DovecotServer.h"
#include "TokenServer.h"

#include <gtest/gtest.h>

#include <string>

namespace quillo::mailstore::testing {

// The local token server and a Dovecot that checks OAuth tokens with it (OAUTHBEARER and
// XOAUTH2 offered), started once for the test binary.
struct OAuthServers {
    static OAuthServers& Shared() {
        static OAuthServers servers;
        return servers;
    }

    TokenServer tokens;
    DovecotServer dovecot{{tokens.url("/introspect")}};
};

// Each test signs in as a user of its own name, so that servers shared by tests keep them apart.
inline std::string TestUser() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

} // namespace quillo::mailstore::testing
