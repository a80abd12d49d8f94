// The entry points every component library of the system exports. The TickBox is a Qt widget and
// is created through tickwell::createControl; registration records which library holds its class.

#include "LiveControls.h"
#include "quillo/component.h"
#include "quillo/tickwell/Factory.h"

#include <string>

namespace {

const char* const ClassNames[] = {tickwell::TickBoxClassName};
constexpr int32_t ClassCount = 1;

} // namespace

extern "C" {

QC_EXPORT int32_t DllRegisterServer(void) {
    return qc_register_classes(ClassNames, ClassNames, ClassCount);
}

QC_EXPORT int32_t DllUnregisterServer(void) {
    return qc_unregister_classes(ClassNames, ClassNames, ClassCount);
}

// No class of this library is a component object, so every request gets a reason instead of one.
QC_EXPORT int32_t DllGetClassObject(const char* class_name, uint32_t /*abi_version*/, qc_object** out,
                                    qc_error* error) {
    if (out)
        *out = nullptr;
    const std::string name = class_name ? class_name : "";
    const std::string reason =
        qc_names_equal(name.c_str(), tickwell::TickBoxClassName)
            ? name + " is a Qt widget; hosts create it with tickwell::createControl of the library Tickwell"
            : "the library Tickwell has no class \"" + name + "\"";
    if (error)
        qc_error_set(error, QC_E_CANNOT_CREATE, reason.c_str());
    return QC_E_CANNOT_CREATE;
}

QC_EXPORT int32_t DllCanUnloadNow(void) {
    return tickwell::liveTickBoxes.load() == 0 ? 0 : 1;
}

} // extern "C"
