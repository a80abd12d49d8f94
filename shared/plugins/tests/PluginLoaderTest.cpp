/*
 * Runs the loader on folders of built test plug-ins and compares the table and the message boxes
 * with what is expected. A test fills the code folder, calls a loader made for that one call, and
 * then looks at the table and the scripted user interface, which the fixture keeps between calls.
 * Registrations go into the fixture's throw-away hive, so a class one test registers is unknown to
 * the next.
 */
#include "quillo/PluginLoader.h"
#include "CodeFolder.h"
#include "quillo/ScriptedUi.h"

#include <gtest/gtest.h>

using namespace quillo::plugins;
using quillo::Buttons;
using quillo::Icon;
using quillo::testing::CodeFolder;
using quillo::testing::ScriptedUi;

namespace {

// Only for the registration that never ends; every other one gets the full wait.
constexpr std::chrono::milliseconds kShortWait{50};

// The comparable part of a table entry; the instance is left out because its identity differs from
// load to load.
struct Loaded {
    QString name;
    QString version;
    int16_t level;
    bool operator==(const Loaded&) const = default;
};

// Counts from 1 because entry 0 is the table's blank one. Each listed entry must also hold a live
// instance, which is checked here for all callers.
std::vector<Loaded> entries(const PluginTable& table) {
    std::vector<Loaded> out;
    for (int32_t i = 1; i <= table.PluginCount(); ++i) {
        EXPECT_TRUE(table[i].Instance) << i;
        out.push_back({table[i].Name, table[i].Version, table[i].InterfaceLevel});
    }
    return out;
}

QStringList texts(const ScriptedUi& ui) {
    QStringList out;
    for (const auto& box : ui.shown)
        out.append(box.text);
    return out;
}

// Fits the refusals over the interface level, which are shown without an icon; other reports of
// the loader carry one.
void expectPlainBoxesTitled(const ScriptedUi& ui, const QString& title) {
    for (const auto& box : ui.shown) {
        EXPECT_EQ(box.title, title);
        EXPECT_EQ(box.icon, Icon::None);
        EXPECT_EQ(box.buttons, Buttons::Ok);
    }
}

class PluginLoading : public ::testing::Test {
protected:
    // Each call makes a new loader on the same table and ui, so what one call loads is there for
    // the next.
    PluginLoader loader(const HostProgram& host = HostProgram::scanner(),
                        std::chrono::milliseconds registrationWait = kRegistrationWait) {
        return {table, ui, host, registrationWait};
    }

    // Declared first and therefore destroyed last, after the table has let go of its plug-in
    // instances.
    CodeFolder code;
    PluginTable table;
    ScriptedUi ui;
};

// NOCLASS appears in neither list: its class cannot be created, and that is passed over without a
// message. NOLEVEL is reported as level 0, like a plug-in that really gives 0.
TEST_F(PluginLoading, LoadPluginsEntersAcceptedLevelsAndReportsRefusedOnesPerHost) {
    for (const char* plugin : {"PROBEMOD", "LEVEL0", "LEVEL3", "NOLEVEL", "NOCLASS"})
        code.add(plugin);
    // The upper-case suffix checks that the file is still recognised and that the name loses
    // exactly its last four characters.
    code.add("LEVEL2", "Level2.DLL");
    // The settings tool does not read versions, so the same plug-ins are entered there with an
    // empty one.
    const struct {
        HostProgram host;
        QString probeVersion, level2Version;
    } hosts[] = {{HostProgram::scanner(), "1.0-0", "2.0-0"}, {HostProgram::settingsTool(), "", ""}};
    for (const auto& h : hosts) {
        SCOPED_TRACE(h.host.name.toStdString());
        ui.shown.clear();
        table.append({"stale", "", {}, 1}); // emptied by the load
        loader(h.host).LoadPlugins(code.path());
        EXPECT_EQ(entries(table),
                  (std::vector<Loaded>{{"Level2", h.level2Version, 2}, {"PROBEMOD", h.probeVersion, 1}}));
        EXPECT_EQ(
            texts(ui),
            (QStringList{
                "Das Plugin LEVEL0 hat nur Interfacelevel 0. Erwartet wird aber mindestens InterfaceLevel 1",
                "Das Plugin LEVEL3 hat schon Interfacelevel 3. " + h.host.name +
                    " unterstützt aber höchstens Interfacelevel 2",
                "Das Plugin NOLEVEL hat nur Interfacelevel 0. Erwartet wird aber mindestens InterfaceLevel 1",
            }));
        expectPlainBoxesTitled(ui, h.host.name);
    }
}

TEST_F(PluginLoading, HiddenFilesFoldersAndOtherNamesAreSkippedSilently) {
    // Copies of a refused plug-in: if any of them were looked at, its class would get registered.
    code.add("LEVEL3", ".LEVEL3.dll");
    code.add("LEVEL3", "LEVEL3.dll.off");
    code.add("LEVEL3", "LEVEL3.so");
    QDir(code.path()).mkdir("FOLDER.dll");
    loader().LoadPlugins(code.path());
    EXPECT_EQ(table.PluginCount(), 0);
    EXPECT_TRUE(ui.shown.empty());
    // The absence of the class shows that no copy was registered, which an empty table alone would
    // not prove, as LEVEL3 would be refused anyway.
    EXPECT_THROW(quillo::component::createObject("LEVEL3.clsQuilloPlugin"),
                 quillo::component::ComponentError);

    // An empty and a missing folder behave like one without plug-ins: no entries and no message.
    for (const QString& folder : {QString(), code.file("missing")}) {
        loader().LoadPlugins(folder);
        EXPECT_EQ(table.PluginCount(), 0);
    }
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(PluginLoading, AHangingRegistrationDoesNotStopTheLoading) {
    const QString hanging = code.add("HANGREG");
    // Registered beforehand: its own registration may overrun the short wait too, and the
    // creation is tried all the same.
    ASSERT_EQ(RegisterDLL(code.add("PROBEMOD")), Registered);
    loader(HostProgram::scanner(), kShortWait).LoadPlugins(code.path());
    EXPECT_EQ(entries(table), (std::vector<Loaded>{{"PROBEMOD", "1.0-0", 1}}));
    EXPECT_TRUE(ui.shown.empty());
    // The abandoned thread is still running code of this library, so it must not have been
    // unloaded.
    EXPECT_TRUE(quillo::testing::isLoaded(hanging));
}

// FindOrLoadPlugin registers nothing itself, so the libraries it is to load are registered by the
// test beforehand.
TEST_F(PluginLoading, FindOrLoadPluginFindsLoadsOrGivesZero) {
    code.add("PROBEMOD");
    loader().LoadPlugins(code.path());
    // Registered meanwhile (as the settings tool's loading would), then named by a row.
    ASSERT_EQ(RegisterDLL(code.add("LEVEL2")), Registered);
    ASSERT_EQ(RegisterDLL(code.add("LEVEL3")), Registered);
    code.add("NOLEVEL"); // present but never registered

    // The rows build on each other: "level2" loads the plug-in as number 2, and "LEVEL2" then
    // finds that entry instead of adding a third. NOLEVEL gives 0 without a message because its
    // creation fails before the level is looked at.
    const struct {
        const char* row;
        int16_t number;
    } rows[] = {
        {"PROBEMOD", 1}, {"probemod", 1}, {"level2", 2},  {"LEVEL2", 2},
        {"LEVEL3", 0},   {"NOLEVEL", 0},  {"MISSING", 0}, {"", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(loader().FindOrLoadPlugin(code.path(), r.row), r.number) << r.row;
    // The entry is called "level2", as the row spelled it, not "LEVEL2" like the file.
    EXPECT_EQ(entries(table), (std::vector<Loaded>{{"PROBEMOD", "1.0-0", 1}, {"level2", "2.0-0", 2}}));
    EXPECT_EQ(texts(ui),
              QStringList{"Das Plugin " + code.file("LEVEL3.dll") +
                          " hat schon Interfacelevel 3. Quillo unterstützt aber höchstens Interfacelevel 2"});
    expectPlainBoxesTitled(ui, "Quillo");
}

TEST_F(PluginLoading, DebugPluginIsTheOnlyEntry) {
    // Registered from the build folder; the code folder stays empty, as the debug loading does not
    // use it.
    ASSERT_EQ(RegisterDLL(CodeFolder::builtPlugin("PROBEMOD")), Registered);
    // An entry from before, which must be gone afterwards.
    table.append({"FILEDROP", "1.0-3", {}, 1});
    loader().LoadDebugPlugin();
    EXPECT_EQ(entries(table), (std::vector<Loaded>{{"PROBEMOD", "1.0-0", 1}}));
    EXPECT_TRUE(ui.shown.empty());
}

TEST_F(PluginLoading, AnUnregisteredDebugPluginEndsTheProgramWithAReport) {
    // The scripted user interface turns the end of the program into an exception, so the test can
    // go on and look at the report.
    EXPECT_THROW(loader().LoadDebugPlugin(), quillo::ProgramEnded);
    ASSERT_EQ(ui.shown.size(), 1u);
    // Compares the beginning only; the text goes on with the hint on how to register the plug-in.
    EXPECT_TRUE(
        ui.shown[0].text.startsWith("Das DEBUG-Plugin PROBEMOD konnte nicht geladen werden.\r\nthe class "
                                    "PROBEMOD.clsQuilloPlugin is not registered"))
        << ui.shown[0].text.toStdString();
    EXPECT_EQ(ui.shown[0].title, "Quillo");
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
    EXPECT_EQ(table.PluginCount(), 0);
}

} // namespace
