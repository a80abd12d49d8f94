#pragma once

#include "Backend.h"
#include "FileArea.h"
#include "Store.h"

#include <memory>

namespace quillo::mailstore {

// One logon to the store: its backend and the private folder of materialised attachment files,
// which goes at logoff (or when the last object of the logon is released). The backend makes
// the logon's changes durable at that point, once per pass instead of once per change.
class Session {
public:
    Session(Store store, std::unique_ptr<Backend> backend);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Both throw StoreError once the session is logged off.
    const Store& store() const;
    Backend& backend();
    FileArea& files();
    void logoff();
    bool loggedOff() const { return loggedOff_; }

private:
    Store store_;
    std::unique_ptr<Backend> backend_;
    FileArea files_;
    bool loggedOff_ = false;
};

} // namespace quillo::mailstore
