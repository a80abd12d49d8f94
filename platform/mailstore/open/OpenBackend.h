#pragma once

#include "Backend.h"
#include "Store.h"

#include <memory>
#include <optional>

namespace quillo::mailstore {

// Makes the store at its root and what its backend needs: the Maildir++ tree, or a first logon
// that shows the IMAP account works. An existing store is kept.
void CreateStore(const Store& store, const std::optional<ImapSettings>& imap);

// The backend the store's settings file names, logged on; throws StoreError when there is no
// store or the logon fails.
std::unique_ptr<Backend> OpenBackend(const Store& store);

} // namespace quillo::mailstore
