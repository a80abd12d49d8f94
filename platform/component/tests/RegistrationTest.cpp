// Registration in the user's hive by the regsvr tool, and creation by class name with its failures.

#include "Regsvr.h"
#include "quillo/Hive.h"
#include "quillo/component.h"
#include "quillo/testing/UserHiveScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace qc = quillo::component;
using quillo::testing::runRegsvr;

namespace {

// Checks the regsvr tool and creation by class name against a temporary hive. The tests register
// or remove the fixture library with the tool, read the stored path straight from the hive, and
// compare the error texts of failed creations word for word, so changing a message in the library
// means changing it here. The hive is new for each test, but libraries loaded by one test stay
// loaded in the process for those that follow.
const QString fixture = QStringLiteral(QUILLO_FIXTURE_LIBRARY);
// Spelled out rather than taken from ClassKey.h, so a change of the key layout there makes these
// tests fail.
const QString serverKey = QStringLiteral("Software\\Classes\\ComponentFixture.Echo\\InprocServer32");

// A missing value and a failed read both give an empty string.
QString registeredPath() {
    quillo::hive::Value value;
    if (quillo::hive::openUserHive()->readValue(serverKey, QString(), value) != quillo::hive::Ok)
        return {};
    return value.text;
}

std::string creationFailure(const char* className) {
    try {
        qc::createObject(className);
        // Returned instead of failing, so that a creation that wrongly succeeds shows up as a
        // mismatch with the expected text.
        return "created";
    } catch (const qc::ComponentError& e) {
        EXPECT_EQ(e.number, QC_E_CANNOT_CREATE);
        return e.description;
    }
}

class ComponentRegistration : public ::testing::Test {
protected:
    quillo::testing::UserHiveScope hive;
};

TEST_F(ComponentRegistration, RegsvrWritesTheLibraryPathAndRemovesItAgain) {
    const auto registered = runRegsvr({fixture});
    EXPECT_EQ(registered.exitCode, 0);
    EXPECT_TRUE(registered.output.contains("DllRegisterServer in " + fixture + " succeeded"))
        << registered.output.toStdString();
    // The tool's argument may contain symbolic links, but the library registers its resolved path.
    EXPECT_EQ(registeredPath(), QFileInfo(fixture).canonicalFilePath());
    // The key was written as ComponentFixture.Echo, so this needs both the hive and the library's
    // factory to ignore case.
    EXPECT_TRUE(qc::createObject("componentfixture.echo"));

    const auto removed = runRegsvr({fixture, "/U"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    EXPECT_EQ(registeredPath(), QString());
    // The library is still loaded in this process, yet creation fails, because the hive is asked
    // before the loaded libraries are.
    EXPECT_EQ(creationFailure("ComponentFixture.Echo"),
              ("the class ComponentFixture.Echo is not registered (no key HKEY_CURRENT_USER\\" + serverKey +
               " in the hive " + hive.path() + ")")
                  .toStdString());
}

TEST_F(ComponentRegistration, UnregisteringAnotherCopyLeavesTheRegistrationAlone) {
    const QString copy = QDir(hive.folder()).filePath("copy.dll");
    ASSERT_TRUE(QFile::copy(fixture, copy));
    ASSERT_EQ(runRegsvr({fixture}).exitCode, 0);
    // The copy has the same classes but another path, so unregistering it skips them and still
    // reports success.
    EXPECT_EQ(runRegsvr({copy, "/u"}).exitCode, 0);
    EXPECT_EQ(registeredPath(), QFileInfo(fixture).canonicalFilePath());
}

TEST_F(ComponentRegistration, RegsvrSaysWhatWentWrong) {
    // Exit code 2 stands for wrong usage and 1 for a failure with the library. The output needs
    // only to contain the given text, as it may hold paths that vary.
    const struct {
        QStringList arguments;
        int exitCode;
        QString output;
    } cases[] = {
        {{}, 2, "usage: regsvr PATH [/u]"},
        {{fixture, "/x"}, 2, "usage: regsvr PATH [/u]"},
        {{"/nowhere/X.dll"}, 1, "regsvr: no library file at /nowhere/X.dll"},
        {{QStringLiteral(QUILLO_RUNTIME_LIBRARY)}, 1, " has no entry point DllRegisterServer"},
    };
    for (const auto& c : cases) {
        const auto run = runRegsvr(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.output.contains(c.output)) << run.output.toStdString();
    }
}

TEST_F(ComponentRegistration, RegsvrReportsARegistrationTheHiveRefuses) {
    // A plain file stands where the hive's folder would have to be, so no hive file can be created
    // below it. Unlike missing permissions, this also stops a test run as root.
    const QString blocked = QDir(hive.folder()).filePath("file-not-folder");
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("QUILLO_HIVE", (blocked + "/hive.sqlite3").toUtf8()); // the scope restores it
    const auto run = runRegsvr({fixture});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.startsWith("regsvr: DllRegisterServer in " + fixture + " failed with error "));
    // This text comes from the write step of qc_register_classes, so the refusal surfaces there,
    // with the hive's own message after the last colon.
    EXPECT_TRUE(run.output.contains(": cannot register the class ComponentFixture.Echo of " +
                                    QFileInfo(fixture).canonicalFilePath() + ": "))
        << run.output.toStdString();
}

TEST_F(ComponentRegistration, CreationFailsWithADescriptionInsteadOfCrashing) {
    ASSERT_EQ(runRegsvr({fixture}).exitCode, 0);
    auto h = quillo::hive::openUserHive();
    const auto registerAs = [&](const QString& className, const QString& path) {
        ASSERT_EQ(h->writeValue("Software\\Classes\\" + className + "\\InprocServer32", QString(),
                                quillo::hive::Value::string(path)),
                  quillo::hive::Ok);
    };
    // Each entry fails at a different point: loading the library, finding its entry point, asking
    // it for an unknown class, and the check for an absolute path.
    registerAs("Fixture.Missing", "/nowhere/Missing.dll");
    registerAs("Fixture.NoFactory", QStringLiteral(QUILLO_RUNTIME_LIBRARY));
    registerAs("Fixture.NotInLibrary", fixture);
    registerAs("Fixture.Relative", "Relative.dll");

    // The middle of a message may hold a path, and its end the loader's own words, so only the
    // fixed beginning and end are compared. An empty `ends` matches anything.
    const struct {
        const char* className;
        std::string starts;
        std::string ends;
    } cases[] = {
        {"Fixture.Missing",
         "cannot load the library /nowhere/Missing.dll of the class Fixture.Missing: ", ""},
        {"Fixture.NoFactory", "the library ",
         " of the class Fixture.NoFactory has no entry point DllGetClassObject"},
        {"Fixture.NotInLibrary", "the library ",
         "cannot create the class Fixture.NotInLibrary: the library has no class named Fixture.NotInLibrary"},
        {"ComponentFixture.Unmakeable", "the library ",
         ": cannot create ComponentFixture.Unmakeable: the fixture refuses to be made"},
        {"Fixture.Relative",
         "the registration of the class Fixture.Relative names no library by absolute path", ""},
        {"", "invalid class name \"\"", ""},
    };
    for (const auto& c : cases) {
        const std::string said = creationFailure(c.className);
        EXPECT_TRUE(said.starts_with(c.starts) && said.ends_with(c.ends)) << said;
    }
}

TEST_F(ComponentRegistration, TheLibraryStaysLoadedAndKnowsWhetherObjectsLive) {
    ASSERT_EQ(runRegsvr({fixture}).exitCode, 0);
    qc::Object echo = qc::createObject("ComponentFixture.Echo");
    // RTLD_NOLOAD gives a handle only if the library is already in the process, which shows that
    // createObject loaded it from this path.
    void* loaded =
        dlopen(QFile::encodeName(QFileInfo(fixture).canonicalFilePath()).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    auto canUnloadNow = reinterpret_cast<qc_can_unload_now_fn>(dlsym(loaded, "DllCanUnloadNow"));
    ASSERT_NE(canUnloadNow, nullptr);
    // 1 means that objects are still alive and 0 that the library could be unloaded, the reverse
    // of a usual yes and no.
    EXPECT_EQ(canUnloadNow(), 1);
    // Assigning an empty Object drops the last reference, so the count of living objects falls to
    // zero.
    echo = qc::Object();
    EXPECT_EQ(canUnloadNow(), 0);
    dlclose(loaded); // only the reference NOLOAD took
}

} // namespace
