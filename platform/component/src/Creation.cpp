// Creation by class name: the hive names the library, which is loaded once and never unloaded
// (objects and registration threads of it may outlive any caller's interest).

#include "ClassKey.h"
#include "quillo/Hive.h"
#include "quillo/component.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

using namespace quillo;

namespace {

// Turns a class name into a live object for callers of the C interface. The public function checks
// the name and hands it to create, which reads the library path from the hive, opens the library,
// asks its DllGetClassObject for the object and checks the ABI version of what comes back. A step
// that fails throws CreationFailed with a sentence for the user. That exception must not cross the
// C boundary, so the public function turns it into an error number and description. Library
// handles are shared by all threads of the process.
struct CreationFailed {
    QString description;
};

void* loadOnce(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, void*> loaded;
    // Held across dlopen as well, so two threads that want the same path cannot both load it. Code
    // that runs during the load must not create objects by name on this thread, since std::mutex
    // is not recursive.
    const std::lock_guard lock(guard);
    if (const auto found = loaded.find(path); found != loaded.end())
        return found->second;
    // RTLD_NOW makes an unresolved function fail here with a description instead of at a later
    // call. RTLD_LOCAL keeps the library's symbols out of the lookup of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw CreationFailed{QString::fromLocal8Bit(dlerror())};
    // A failed load has already thrown, so it is not remembered and the next request tries again.
    loaded.emplace(path, handle);
    return handle;
}

QString registeredLibrary(const QString& name) {
    auto h = hive::openUserHive();
    hive::Value value;
    const auto result = h->readValue(component::serverKey(name), QString(), value);
    if (result == hive::NotFound)
        throw CreationFailed{"the class " + name + " is not registered (no key HKEY_CURRENT_USER\\" +
                             component::serverKey(name) + " in the hive " + hive::userHivePath() + ")"};
    if (result != hive::Ok)
        throw CreationFailed{"cannot read the registration of the class " + name + ": " + h->lastError()};
    // Without a leading slash dlopen could search the system's library folders; "Relative.dll" is
    // refused here. A RegExpandSz text is used as it stands, without expanding variables.
    if ((value.type != hive::RegSz && value.type != hive::RegExpandSz) || !value.text.startsWith('/'))
        throw CreationFailed{"the registration of the class " + name + " names no library by absolute path"};
    return value.text;
}

qc_object* create(const QString& name) {
    const QString library = registeredLibrary(name);
    void* handle = nullptr;
    try {
        handle = loadOnce(library.toStdString());
    } catch (const CreationFailed& e) {
        throw CreationFailed{"cannot load the library " + library + " of the class " + name + ": " +
                             e.description};
    }
    auto factory = reinterpret_cast<qc_get_class_object_fn>(dlsym(handle, "DllGetClassObject"));
    if (!factory)
        throw CreationFailed{"the library " + library + " of the class " + name +
                             " has no entry point DllGetClassObject"};
    qc_object* object = nullptr;
    qc_error error{};
    const QByteArray utf8 = name.toUtf8();
    const int32_t result = factory(utf8.constData(), QC_ABI_VERSION, &object, &error);
    // Copied before qc_error_clear frees the description.
    const QString said = QString::fromUtf8(error.description ? error.description : "");
    qc_error_clear(&error);
    // A result of 0 without an object is a failure too, and an object that comes with a failure
    // number is released rather than leaked.
    if (result != 0 || !object) {
        if (object)
            object->vtable->release(object);
        throw CreationFailed{"the library " + library + " cannot create the class " + name +
                             (said.isEmpty() ? QString() : ": " + said)};
    }
    if (!object->vtable || object->vtable->abi_version != QC_ABI_VERSION) {
        // Releasing through an unknown table would be a guess; leaking one object is the safe side.
        throw CreationFailed{"the library " + library + " made an object of the class " + name +
                             " with another component ABI version"};
    }
    return object;
}

} // namespace

extern "C" int32_t qc_create_object(const char* class_name, qc_object** out, qc_error* error) {
    // Set before any check, so the caller finds NULL after a failure.
    if (out)
        *out = nullptr;
    try {
        const QString name = QString::fromUtf8(class_name ? class_name : "");
        if (!out)
            throw CreationFailed{"no place for the object of the class " + name};
        if (name.isEmpty() || name.contains('\\'))
            throw CreationFailed{"invalid class name \"" + name + "\""};
        *out = create(name);
        return 0;
    } catch (const CreationFailed& e) {
        // CreationFailed does not derive from std::exception, so it needs this handler of its own.
        qc_error_set(error, QC_E_CANNOT_CREATE, e.description.toUtf8().constData());
    } catch (const std::exception& e) {
        qc_error_set(error, QC_E_CANNOT_CREATE,
                     (std::string("cannot create an object: ") + e.what()).c_str());
    }
    return QC_E_CANNOT_CREATE;
}
