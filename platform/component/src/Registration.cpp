// Class registration in the user's hive, run by a library's own DllRegisterServer.

#include "ClassKey.h"
#include "quillo/Hive.h"
#include "quillo/component.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <string>

using namespace quillo;
using component::classKey;
using component::serverKey;

namespace {

// Writes and removes the hive entries that lead from class names to the library containing a given
// address. Both public functions run through forEachClass, which finds the library's path, opens
// the hive and applies one step to the names in order until a step returns a nonzero number. The
// text of a failure is kept per thread, so it has to be fetched on the thread that made the
// failing call, before that thread registers or unregisters again.
thread_local std::string lastError;

// Returns the number it was given, so a caller can record the text and leave in one statement.
int32_t failed(int32_t number, const QString& description) {
    lastError = description.toStdString();
    return number;
}

// The library that holds `anchor`, as an absolute path without symbolic links.
QString libraryPathOf(const void* anchor) {
    Dl_info info{};
    if (!anchor || !dladdr(anchor, &info) || !info.dli_fname)
        return {};
    const QFileInfo file(QString::fromLocal8Bit(info.dli_fname));
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath() is empty when the file no longer exists; the absolute path is then the
    // best name left.
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

// `library` is already resolved, so a registration through a symbolic link still matches. If the
// registered file is gone, its path is compared as plain text.
bool sameFile(const QString& registered, const QString& library) {
    const QString canonical = QFileInfo(registered).canonicalFilePath();
    return (canonical.isEmpty() ? registered : canonical) == library;
}

QString className(const char* name) {
    return QString::fromUtf8(name ? name : "");
}

// A backslash separates key levels, so a name such as "A\B" would address a key below another
// class. An empty name would address Software\Classes itself.
bool validName(const QString& name) {
    return !name.isEmpty() && !name.contains('\\');
}

template <class Step>
int32_t forEachClass(const void* anchor, const char* const* names, int32_t count, Step step) noexcept {
    lastError.clear();
    try {
        const QString library = libraryPathOf(anchor);
        if (library.isEmpty())
            return failed(QC_E_INVALID_CALL, "cannot find the path of the library to register");
        auto hive = hive::openUserHive();
        // Nothing is rolled back: if the second of three names fails, the first stays done and the
        // third is not tried.
        for (int32_t i = 0; i < count; ++i) {
            const QString name = className(names[i]);
            if (!validName(name))
                return failed(QC_E_INVALID_CALL,
                              "invalid class name \"" + name + "\" in the library " + library);
            if (const int32_t result = step(*hive, name, library))
                return result;
        }
        return 0;
    } catch (const std::exception& e) {
        return failed(QC_E_CALL_FAILED, QString("registration failed: ") + e.what());
    }
}

} // namespace

extern "C" {

int32_t qc_register_classes(const void* anchor, const char* const* class_names, int32_t count) {
    return forEachClass(
        anchor, class_names, count, [](hive::Hive& h, const QString& name, const QString& library) {
            // The empty value name addresses the key's default value, which creation by class name
            // reads.
            const auto result = h.writeValue(serverKey(name), QString(), hive::Value::string(library));
            if (result != hive::Ok)
                return failed(int32_t(result),
                              "cannot register the class " + name + " of " + library + ": " + h.lastError());
            return 0;
        });
}

int32_t qc_unregister_classes(const void* anchor, const char* const* class_names, int32_t count) {
    return forEachClass(
        anchor, class_names, count, [](hive::Hive& h, const QString& name, const QString& library) {
            hive::Value registered;
            const auto read = h.readValue(serverKey(name), QString(), registered);
            // A class that is not registered counts as removed, so unregistering twice succeeds.
            if (read == hive::NotFound)
                return 0;
            if (read != hive::Ok)
                return failed(int32_t(read),
                              "cannot read the registration of the class " + name + ": " + h.lastError());
            // A registration by another copy of the library stays: it is not ours to remove.
            if (!sameFile(registered.text, library))
                return 0;
            // Removes the class key above InprocServer32, not just the path. NotFound is accepted
            // because the key may have vanished since it was read.
            const auto removed = h.deleteKey(classKey(name));
            if (removed != hive::Ok && removed != hive::NotFound)
                return failed(int32_t(removed), "cannot remove the class " + name + ": " + h.lastError());
            return 0;
        });
}

// The pointer refers to this thread's string and holds until the next registration call on the
// thread changes it.
const char* qc_registration_error(void) {
    return lastError.c_str();
}

} // extern "C"
