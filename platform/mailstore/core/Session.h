#pragma once

#include "FileArea.h"
#include "Store.h"

namespace quillo::mailstore {

// One logon to the store: owns the private folder of materialised attachment files, which goes
// at logoff (or when the last object of the logon is released).
class Session {
public:
    // Throws StoreError when there is no store at the root.
    explicit Session(Store store);

    const Store& store() const;
    FileArea& files();
    void logoff();
    bool loggedOff() const { return loggedOff_; }

private:
    Store store_;
    FileArea files_;
    bool loggedOff_ = false;
};

} // namespace quillo::mailstore
