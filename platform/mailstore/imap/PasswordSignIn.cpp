/*
 * Keeps the user and the file's path, not the password, so a changed file takes effect at the next
 * sign-in.
 */
#include "PasswordSignIn.h"

#include "PasswordFile.h"

namespace quillo::mailstore {

PasswordSignIn::PasswordSignIn(std::string user, std::filesystem::path passwordFile)
    : user_(std::move(user)), passwordFile_(std::move(passwordFile)) {}

void PasswordSignIn::signIn(SaslSession& session) {
    session.login(user_, ReadPasswordFile(passwordFile_));
}

} // namespace quillo::mailstore
