#include "Session.h"

#include "StoreError.h"

namespace quillo::mailstore {
namespace {

const Store& Existing(const Store& store) {
    if (!store.exists())
        throw StoreError("There is no mail store at '" + store.root().string() +
                         "' (make one with: mailstore init)");
    return store;
}

} // namespace

Session::Session(Store store) : store_(Existing(store)), files_(store_.filesArea()) {}

const Store& Session::store() const {
    if (loggedOff_)
        throw StoreError("The connection to the mail store at '" + store_.root().string() +
                         "' is logged off");
    return store_;
}

FileArea& Session::files() {
    store(); // the same check
    return files_;
}

void Session::logoff() {
    loggedOff_ = true;
    files_.releaseAll();
}

} // namespace quillo::mailstore
