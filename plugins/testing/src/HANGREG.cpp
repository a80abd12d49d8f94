// A plug-in whose registration hangs: DllRegisterServer blocks until the test calls
// ReleaseRegistration (or ten minutes pass), then registers as usual.
#include "TestPlugin.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Plugin : quillo::testplugins::TestPlugin {
    Plugin() : TestPlugin({TESTPLUGIN_NAME, TESTPLUGIN_VERSION, TESTPLUGIN_LEVEL}) {}
};

const quillo::component::ClassEntry classes[] = {
    quillo::component::classEntry<Plugin>(TESTPLUGIN_NAME ".clsQuilloPlugin"),
};

struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

// Never destroyed: a registration may still wait on it while the process exits.
Gate& gate() {
    static Gate* g = new Gate;
    return *g;
}

} // namespace

QUILLO_COMPONENT_FACTORY(classes)

extern "C" QC_EXPORT int32_t DllRegisterServer(void) {
    {
        std::unique_lock lock(gate().mutex);
        gate().opened.wait_for(lock, std::chrono::minutes(10), [] { return gate().open; });
    }
    return quillo::component::registerClasses(classes, std::size(classes), &quilloComponentAnchor);
}

extern "C" QC_EXPORT int32_t DllUnregisterServer(void) {
    return quillo::component::registerClasses(classes, std::size(classes), &quilloComponentAnchor, true);
}

// Lets every waiting and future registration of this library go on.
extern "C" QC_EXPORT void ReleaseRegistration(void) {
    const std::lock_guard lock(gate().mutex);
    gate().open = true;
    gate().opened.notify_all();
}
