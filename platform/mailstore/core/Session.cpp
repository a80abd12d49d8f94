#include "Session.h"

#include "StoreError.h"

#include <fcntl.h>
#include <unistd.h>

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

Session::~Session() {
    if (!loggedOff_)
        flush();
}

void Session::flush() const {
    const int fd = open(store_.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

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
    if (!loggedOff_)
        flush();
    loggedOff_ = true;
    files_.releaseAll();
}

} // namespace quillo::mailstore
