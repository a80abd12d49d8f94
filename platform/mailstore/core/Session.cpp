#include "Session.h"

#include "MailIdentity.h"
#include "StoreError.h"

#include <exception>

namespace quillo::mailstore {

Session::Session(Store store, std::unique_ptr<Backend> backend)
    : store_(std::move(store)), backend_(std::move(backend)), files_(store_.filesArea()) {}

Session::~Session() {
    try {
        logoff();
    } catch (const StoreError&) {
        // no caller is left to tell; the scanner logs off itself and hears of such a failure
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
    writeStaged();
    return *backend_;
}

FileArea& Session::files() {
    store(); // the same check
    return files_;
}

std::string Session::mailIdentity(const MessageRef& message) {
    if (scope_.empty())
        scope_ = StoreScope(store());
    return MailIdentity(scope_, backend().identity(message));
}

void Session::stage(const std::shared_ptr<StagedEntry>& entry) {
    store(); // the same check
    if (staged_ != entry)
        writeStaged();
    entry->pending = true;
    staged_ = entry;
}

void Session::writeStaged() {
    if (!staged_)
        return;
    // Taken off first: a failed write is raised once, never repeated into a doubled entry.
    const std::shared_ptr<StagedEntry> entry = std::move(staged_);
    if (!entry->pending)
        return;
    entry->pending = false;
    const std::string bytes = std::move(entry->bytes);
    entry->bytes.clear();
    if (entry->ref.location.empty())
        entry->ref = backend_->save(entry->ref.archive, entry->ref.kind, bytes);
    else
        backend_->replace(entry->ref, bytes);
}

void Session::logoff() {
    if (loggedOff_)
        return;
    std::exception_ptr failed;
    try {
        writeStaged();
    } catch (const StoreError&) {
        failed = std::current_exception();
    }
    loggedOff_ = true;
    files_.releaseAll();
    backend_->logoff();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace quillo::mailstore
