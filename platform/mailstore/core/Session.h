#pragma once

#include "Backend.h"
#include "FileArea.h"
#include "Store.h"

#include <memory>

namespace quillo::mailstore {

// A new entry's latest text, not yet in the backend. `ref` has no location before the first write.
struct StagedEntry {
    MessageRef ref;
    std::string bytes;
    bool pending = false;
};

// One logon to the store: its backend and the private folder of materialised attachment files,
// which goes at logoff (or when the last object of the logon is released). The backend makes
// the logon's changes durable at that point, once per pass instead of once per change.
//
// Saves of a new entry wait until the next use of the backend (or the logoff): a log entry saved
// three times in a row reaches the backend once, complete, and before anything that follows it.
class Session {
public:
    Session(Store store, std::unique_ptr<Backend> backend);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // All throw StoreError once the session is logged off. backend() writes a staged entry first,
    // so its failure is raised by the operation that follows the save.
    const Store& store() const;
    Backend& backend();
    FileArea& files();
    // The lasting name of a message of this store (see MailIdentity.h).
    std::string mailIdentity(const MessageRef& message);
    // Holds the entry's text until the backend is next used; another entry waiting is written first.
    void stage(const std::shared_ptr<StagedEntry>& entry);
    // The staged text is written even when the logoff fails; a failure of either is raised.
    void logoff();
    bool loggedOff() const { return loggedOff_; }

private:
    void writeStaged();

    Store store_;
    std::unique_ptr<Backend> backend_;
    FileArea files_;
    std::string scope_; // the store's scope, read at the first identity
    std::shared_ptr<StagedEntry> staged_;
    bool loggedOff_ = false;
};

} // namespace quillo::mailstore
