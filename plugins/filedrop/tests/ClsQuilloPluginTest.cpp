// The plug-in as the hosts meet it: registered into a throw-away hive, created by class name,
// called by member name through the component runtime.
#include "TempDir.h"

#include <quillo/component.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace quillo::filedrop {
namespace {

using component::ComponentError;
using component::Object;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

constexpr const char* kClassName = "FILEDROP.clsQuilloPlugin";

// Stands in for the archive's mail entry, which this plug-in never looks into.
class FakeMail : public component::Implementation {
public:
    FakeMail() {
        property("Subject", [] { return "Rechnung 4711"; });
    }
};

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};

class ClsQuilloPluginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        hiveDir = new TempDir();
        setenv("QUILLO_HIVE", (*hiveDir / "hive.db").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete hiveDir;
        hiveDir = nullptr;
    }

    void SetUp() override {
        library.reset(dlopen(QUILLO_FILEDROP_LIBRARY, RTLD_NOW | RTLD_LOCAL));
        ASSERT_TRUE(library) << dlerror();
        ASSERT_EQ(entry<qc_register_server_fn>("DllRegisterServer")(), 0) << qc_registration_error();
    }

    template <class Fn> Fn entry(const char* name) {
        auto fn = reinterpret_cast<Fn>(dlsym(library.get(), name));
        EXPECT_NE(fn, nullptr) << name << " is not exported";
        return fn;
    }

    std::string storeFile(const std::string& hex, const std::string& content) {
        const std::string path = store / ("mail.$" + hex);
        WriteFile(path, content);
        return path;
    }

    static inline TempDir* hiveDir = nullptr;
    std::unique_ptr<void, LibraryCloser> library;
    TempDir store;
    TempDir target;
};

TEST_F(ClsQuilloPluginTest, DescribesItselfToTheHosts) {
    const Object plugin = component::createObject(kClassName);
    EXPECT_EQ(plugin.get("InterfaceLevel").kind(), component::Kind::Int32);
    EXPECT_EQ(plugin.get("interfacelevel").toInt32(), 1);
    EXPECT_EQ(plugin.get("Version").toText(), "1.0-3");
    EXPECT_EQ(plugin.get("Copyright").toText(), "Copyright © 2006 Ambervale");
    EXPECT_EQ(plugin.get("ShortDescription").toText(), "Handling aller Attachments");
    EXPECT_EQ(plugin.get("LongDescription").toText(),
              "Im Anhang $01, $02, ... jeder eMail wird eine Datei erwartet. Alle diese Dateien werden "
              "herauskopiert und unter ihrem Originalnamen ins vorgegebene Zielverzeichnis abgelegt.");
}

TEST_F(ClsQuilloPluginTest, ExportsAMailInTheHostsCallOrder) {
    const Object plugin = component::createObject(kClassName);
    Object mail = component::make<FakeMail>();
    const Object handedOver = mail;
    EXPECT_EQ(plugin.call("Processmail", mail, target.path().string()).toText(),
              "-Kein Anhang - Wird nicht bearbeitet");

    std::vector<std::string> davidNames = {"", storeFile("01", "eins"), storeFile("02", "zwei")};
    std::vector<std::string> realNames = {"", "Rechnung.pdf", "C:\\Scans\\Lieferschein.pdf"};
    plugin.call("Attachments", davidNames, realNames);
    plugin.call("MailHTML", std::string("<p>Hallo</p>"));
    plugin.call("MailText", std::string("Hallo"));
    EXPECT_EQ(plugin.call("processmail", mail, target.path().string()).toText(),
              "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(mail.raw(), handedOver.raw()) << "the caller's mail object must stay the same";
    EXPECT_EQ(ReadFile(target / "Rechnung.pdf"), "eins");
    EXPECT_EQ(ReadFile(target / "Lieferschein.pdf"), "zwei");

    // The lists stay until the next Attachments call, so a repeated hand-over numbers the copies.
    EXPECT_EQ(plugin.call("ProcessMail", mail, target.path().string()).toText(),
              "+2 Attachments erfolgreich ausgelagert");
    EXPECT_EQ(ReadFile(target / "Rechnung 001.pdf"), "eins");

    std::vector<std::string> none = {""};
    plugin.call("Attachments", none, none);
    EXPECT_EQ(plugin.call("ProcessMail", mail, target.path().string()).toText(),
              "-Kein Anhang - Wird nicht bearbeitet");
}

TEST_F(ClsQuilloPluginTest, FailuresReachTheHostWithNumberAndText) {
    const Object plugin = component::createObject(kClassName);
    Object mail = component::make<FakeMail>();

    std::vector<std::string> three = {"", "a", "b"};
    std::vector<std::string> two = {"", "a"};
    try {
        plugin.call("Attachments", three, two);
        ADD_FAILURE() << "a shorter second list was accepted";
    } catch (const ComponentError& e) {
        EXPECT_EQ(e.number, QC_E_BAD_INDEX);
    }

    // A store entry that is no plain file makes its copy fail outright; the copy before it stays.
    const std::string fifo = store / "mail.$02";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> davidNames = {"", storeFile("01", "eins"), fifo};
    std::vector<std::string> realNames = {"", "Rechnung.pdf", "Rohdaten.bin"};
    plugin.call("Attachments", davidNames, realNames);
    try {
        plugin.call("ProcessMail", mail, target.path().string());
        ADD_FAILURE() << "the failed copy was not reported";
    } catch (const ComponentError& e) {
        EXPECT_NE(e.description.find(fifo), std::string::npos) << e.description;
        EXPECT_NE(e.description.find(target / "Rohdaten.bin"), std::string::npos) << e.description;
    }
    EXPECT_EQ(ReadFile(target / "Rechnung.pdf"), "eins");
    EXPECT_FALSE(fs::exists(target / "Rohdaten.bin"));
}

TEST_F(ClsQuilloPluginTest, TheLibraryAnswersTheFourEntryPoints) {
    const auto canUnloadNow = entry<qc_can_unload_now_fn>("DllCanUnloadNow");
    const auto getClassObject = entry<qc_get_class_object_fn>("DllGetClassObject");
    ASSERT_TRUE(canUnloadNow && getClassObject);
    EXPECT_EQ(canUnloadNow(), 0);

    qc_object* raw = nullptr;
    qc_error error{};
    ASSERT_EQ(getClassObject("filedrop.CLSQUILLOPLUGIN", QC_ABI_VERSION, &raw, &error), 0)
        << error.description;
    Object plugin = Object::adopt(raw);
    EXPECT_EQ(canUnloadNow(), 1);
    plugin = Object();
    EXPECT_EQ(canUnloadNow(), 0);

    ASSERT_EQ(entry<qc_unregister_server_fn>("DllUnregisterServer")(), 0) << qc_registration_error();
    EXPECT_THROW(component::createObject(kClassName), ComponentError);
}

} // namespace
} // namespace quillo::filedrop
