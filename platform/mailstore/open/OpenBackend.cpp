#include "OpenBackend.h"

#include "ImapBackend.h"
#include "MaildirBackend.h"

namespace quillo::mailstore {

void CreateStore(const Store& store, const std::optional<ImapSettings>& imap) {
    if (imap)
        ImapBackend(*imap, store.root()).logoff(); // refuses a bad password file before anything is made
    store.init(imap);
    if (!imap)
        MaildirBackend::Create(store.root());
}

std::unique_ptr<Backend> OpenBackend(const Store& store) {
    store.requireExisting();
    const StoreSettings settings = store.settings();
    if (settings.imap)
        return std::make_unique<ImapBackend>(*settings.imap, store.root());
    return std::make_unique<MaildirBackend>(store.root());
}

} // namespace quillo::mailstore
