#pragma once

#include "FileArea.h"
#include "Store.h"

namespace quillo::mailstore {

// One logon to the store: owns the private folder of materialised attachment files, which goes
// at logoff (or when the last object of the logon is released). Saves and moves are flushed to
// disk together at that point, once per pass instead of once per change.
class Session {
public:
    // Throws StoreError when there is no store at the root.
    explicit Session(Store store);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const Store& store() const;
    FileArea& files();
    void logoff();
    // Writes every change of the store's file system to disk.
    void flush() const;
    bool loggedOff() const { return loggedOff_; }

private:
    Store store_;
    FileArea files_;
    bool loggedOff_ = false;
};

} // namespace quillo::mailstore
