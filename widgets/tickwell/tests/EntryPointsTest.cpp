/*
 * Tests the library's exported C functions, both by direct calls and through the component
 * runtime. They check that unloading is refused while a control lives, that asking for a component
 * object fails with a helpful reason, and that registration lets the runtime find the library.
 * Registration runs against a temporary hive, named by an environment variable, so it does not
 * touch the user's own.
 */
#include "quillo/component.h"
#include "quillo/tickwell/TickBox.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

extern "C" {
int32_t DllRegisterServer(void);
int32_t DllUnregisterServer(void);
int32_t DllGetClassObject(const char* class_name, uint32_t abi_version, qc_object** out, qc_error* error);
int32_t DllCanUnloadNow(void);
}

namespace {

// The description of the error that creating the class through the component runtime gives.
QString creationError(const char* className) {
    // The caller expects creation to fail, so success is itself reported as a test failure.
    qc_object* object = nullptr;
    qc_error error{};
    EXPECT_EQ(qc_create_object(className, &object, &error), QC_E_CANNOT_CREATE);
    EXPECT_EQ(object, nullptr);
    // Copies the text before qc_error_clear, after which the description must not be used.
    const QString said = QString::fromUtf8(error.description ? error.description : "");
    qc_error_clear(&error);
    return said;
}

// Here 0 means the library may go and 1 that it must stay. The first check also needs every
// earlier test to have destroyed its controls.
TEST(TickwellEntryPoints, TheLibraryMayBeUnloadedOnlyWhenNoControlIsLeft) {
    EXPECT_EQ(DllCanUnloadNow(), 0);
    auto box = std::make_unique<tickwell::TickBox>();
    EXPECT_EQ(DllCanUnloadNow(), 1);
    box.reset();
    EXPECT_EQ(DllCanUnloadNow(), 0);
}

TEST(TickwellEntryPoints, NoClassIsHandedOutAsAComponentObjectAndTheErrorSaysWhy) {
    // The first name is the library's real class, refused with a pointer to the factory function;
    // the second is unknown, so the message must repeat it.
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"Tickwell.TickBox", "tickwell::createControl"},
                 {"Tickwell.Other", "no class \"Tickwell.Other\""}};
    for (const auto& [name, reason] : cases) {
        // Starts as a non-null dummy, so the null check below proves that the call cleared the
        // pointer.
        qc_object* object = reinterpret_cast<qc_object*>(&object);
        qc_error error{};
        EXPECT_EQ(DllGetClassObject(name, QC_ABI_VERSION, &object, &error), QC_E_CANNOT_CREATE);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(error.number, QC_E_CANNOT_CREATE);
        EXPECT_TRUE(QString::fromUtf8(error.description).contains(reason)) << error.description;
        qc_error_clear(&error);
    }
}

TEST(TickwellEntryPoints, RegistrationTellsTheRuntimeWhichLibraryHoldsTheClassAndUnregistrationForgetsIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Must come before the first registration call. The guard is destroyed before the directory,
    // so the variable is unset while its path still exists.
    qputenv("QUILLO_HIVE", home.filePath("hive.db").toUtf8());
    const auto restore = qScopeGuard([] { qunsetenv("QUILLO_HIVE"); });

    ASSERT_EQ(DllRegisterServer(), 0) << qc_registration_error();
    // Creation still fails, but with the library's own reason, which shows that the runtime found
    // and asked it. Once unregistered, the runtime answers by itself.
    EXPECT_TRUE(creationError("Tickwell.TickBox").contains("tickwell::createControl"));

    ASSERT_EQ(DllUnregisterServer(), 0) << qc_registration_error();
    EXPECT_TRUE(creationError("Tickwell.TickBox").contains("not registered"));
}

} // namespace
