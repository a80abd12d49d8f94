#include "OpenBackend.h"

#include "CoreDumps.h"
#include "ImapBackend.h"
#include "MaildirBackend.h"
#include "StoreSignIn.h"

namespace quillo::mailstore {

void CreateStore(const Store& store, const std::optional<ImapSettings>& imap) {
    if (imap) // refuses a bad password file or token before anything is made
        ImapBackend(*imap, *StoreSignIn(store, *imap), store.root()).logoff();
    store.init(imap);
    if (!imap)
        MaildirBackend::Create(store.root());
}

std::unique_ptr<Backend> OpenBackend(const Store& store) {
    store.requireExisting();
    // The mails read from here are as private as a password: no core file of them, and no other
    // process of the user reading this one's memory (a same-user ptrace attach is refused).
    KeepSecretsOutOfCoreDumps();
    const StoreSettings settings = store.settings();
    if (settings.imap)
        return std::make_unique<ImapBackend>(*settings.imap, *StoreSignIn(store, *settings.imap),
                                             store.root());
    return std::make_unique<MaildirBackend>(store.root());
}

} // namespace quillo::mailstore
