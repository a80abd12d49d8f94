#pragma once

#include "SignIn.h"

#include <filesystem>

namespace quillo::mailstore {

// LOGIN with the password read from its private file at every logon.
class PasswordSignIn : public SignIn {
public:
    PasswordSignIn(std::string user, std::filesystem::path passwordFile);
    void signIn(SaslSession& session) override;

private:
    std::string user_;
    std::filesystem::path passwordFile_;
};

} // namespace quillo::mailstore
