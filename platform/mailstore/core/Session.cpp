#include "Session.h"

#include "StoreError.h"

namespace quillo::mailstore {

Session::Session(Store store, std::unique_ptr<Backend> backend)
    : store_(std::move(store)), backend_(std::move(backend)), files_(store_.filesArea()) {}

Session::~Session() {
    if (loggedOff_)
        return;
    try {
        backend_->logoff();
    } catch (const StoreError&) {
        // nothing is pending that a failed logoff could lose: every change is already stored
    }
}

const Store& Session::store() const {
    if (loggedOff_)
        throw StoreError("The connection to the mail store at '" + store_.root().string() +
                         "' is logged off");
    return store_;
}

Backend& Session::backend() {
    store(); // the same check
    return *backend_;
}

FileArea& Session::files() {
    store(); // the same check
    return files_;
}

void Session::logoff() {
    if (loggedOff_)
        return;
    loggedOff_ = true;
    files_.releaseAll();
    backend_->logoff();
}

} // namespace quillo::mailstore
