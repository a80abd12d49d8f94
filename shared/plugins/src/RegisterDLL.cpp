// A library registers itself through its own entry point, which may hang: it runs on a thread of
// its own, and one that overruns the wait is abandoned with its library still loaded.

#include "quillo/PluginLoader.h"
#include "quillo/TextPath.h"

#include <QFile>

#include <dlfcn.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillo::plugins {

namespace {

// Shared by the waiting caller and the registration thread; whichever leaves last frees it.
struct Completion {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

} // namespace

int RegisterDLL(const QString& libraryPath, std::chrono::milliseconds wait) {
    if (FileOrFolderExist(libraryPath) != int(PathKind::File))
        return NoSuchFile;
    void* library = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return RegistrationFailed;
    auto entry = reinterpret_cast<qc_register_server_fn>(dlsym(library, "DllRegisterServer"));
    if (!entry) {
        dlclose(library);
        return RegistrationFailed;
    }

    auto completion = std::make_shared<Completion>();
    std::thread registration;
    try {
        registration = std::thread([entry, completion] {
            entry(); // a registration counts as done once it returns, whatever it says
            const std::lock_guard lock(completion->mutex);
            completion->finished = true;
            completion->done.notify_all();
        });
    } catch (const std::system_error&) {
        dlclose(library);
        return RegistrationFailed;
    }

    std::unique_lock lock(completion->mutex);
    if (!completion->done.wait_for(lock, wait, [&] { return completion->finished; })) {
        // Still inside the library: it must stay loaded for as long as the thread may run.
        registration.detach();
        return RegistrationFailed;
    }
    lock.unlock();
    registration.join();
    dlclose(library);
    return Registered;
}

} // namespace quillo::plugins
