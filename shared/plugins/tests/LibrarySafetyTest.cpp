#include "quillo/LibrarySafety.h"
#include "quillo/PluginLoader.h"
#include "CodeFolder.h"
#include "quillo/ScriptedUi.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace quillo::plugins;
using quillo::testing::CodeFolder;
using quillo::testing::ScriptedUi;

namespace {

void SetMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A plug-in another user could have put or changed is neither registered nor loaded, and the
// message names the file or folder and why.
TEST(LibrarySafety, LibrariesOthersCouldChangeAreRefusedWithTheReason) {
    const struct {
        const char* name;
        mode_t folderMode, fileMode;
        const char* why; // empty: loaded
    } cases[] = {
        {"private", 0755, 0755, ""},
        {"group-writable folder", 0775, 0755, "Der Ordner %1 ist für die Gruppe beschreibbar (Modus 0775)"},
        {"world-writable folder", 0777, 0755, "Der Ordner %1 ist für alle beschreibbar (Modus 0777)"},
        {"group-writable file", 0755, 0775, "Die Datei %2 ist für die Gruppe beschreibbar (Modus 0775)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CodeFolder code;
        const QString library = code.add("PROBEMOD");
        SetMode(code.path(), c.folderMode);
        SetMode(library, c.fileMode);
        PluginTable table;
        ScriptedUi ui;
        PluginLoader(table, ui, HostProgram::scanner()).LoadPlugins(code.path());
        const QString why = QString::fromUtf8(c.why).arg(code.path(), library);
        EXPECT_EQ(WhyLibraryUnsafe(library), why);
        if (why.isEmpty()) {
            EXPECT_EQ(table.PluginCount(), 1);
            EXPECT_TRUE(ui.shown.empty());
            continue;
        }
        EXPECT_EQ(table.PluginCount(), 0);
        EXPECT_FALSE(quillo::testing::isLoaded(library));
        ASSERT_EQ(ui.shown.size(), 1u);
        EXPECT_EQ(ui.shown[0].text, "Das Plugin " + library + " wird nicht geladen: " + why +
                                        ". Plugins lädt Quillo nur, wenn niemand sonst sie ändern kann.");
        EXPECT_EQ(table.find("PROBEMOD"), 0);
        EXPECT_EQ(PluginLoader(table, ui, HostProgram::scanner()).FindOrLoadPlugin(code.path(), "PROBEMOD"), 0);
    }
}

TEST(LibrarySafety, ALibraryOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    CodeFolder code;
    const QString library = code.add("PROBEMOD");
    ASSERT_EQ(::chown(QFile::encodeName(library).constData(), 65534, 65534), 0);
    EXPECT_EQ(WhyLibraryUnsafe(library),
              QStringLiteral("Die Datei %1 gehört dem Benutzer 65534, nicht 0 oder root").arg(library));
}

} // namespace
