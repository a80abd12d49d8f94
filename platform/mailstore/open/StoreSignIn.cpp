/*
 * Picks the sign-in for a store: a new password sign-in at each call, or an OAuth one shared
 * through a process-wide map.
 */
#include "StoreSignIn.h"

#include "OAuthAccount.h"
#include "PasswordSignIn.h"

#include <map>
#include <mutex>

namespace quillo::mailstore {

std::shared_ptr<SignIn> StoreSignIn(const Store& store, const ImapSettings& imap) {
    if (!imap.oauth)
        return std::make_shared<PasswordSignIn>(imap.user, imap.passwordFile);
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<SignIn>> signIns;
    // Changed settings give a new key and so a new sign-in.
    const std::string key = store.refreshTokenFile().string() + '\n' + imap.user + '\n' +
                            imap.oauth->clientId + '\n' + imap.oauth->tokenUrl + '\n' + imap.oauth->scope;
    const std::lock_guard lock(mutex);
    // If making the sign-in throws, the entry stays null and the next call tries again.
    std::shared_ptr<SignIn>& signIn = signIns[key];
    if (!signIn)
        signIn = oauth::MakeOAuthSignIn(imap, oauth::RefreshTokenFile(store.refreshTokenFile()));
    return signIn;
}

} // namespace quillo::mailstore
