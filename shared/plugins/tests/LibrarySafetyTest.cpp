#include "quillo/LibrarySafety.h"
#include "CodeFolder.h"
#include "quillo/PluginLoader.h"
#include "quillo/ScriptedUi.h"

#include <QDir>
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
    enum Names { Nothing, Folder, File };
    const struct {
        const char* name;
        mode_t folderMode, fileMode;
        Names names;
        const char* why; // after the name; loaded when nothing is named
    } cases[] = {
        {"private", 0755, 0755, Nothing, ""},
        {"group-writable folder", 0775, 0755, Folder, " ist für die Gruppe beschreibbar (Modus 0775)"},
        {"world-writable folder", 0777, 0755, Folder, " ist für alle beschreibbar (Modus 0777)"},
        {"group-writable file", 0755, 0775, File, " ist für die Gruppe beschreibbar (Modus 0775)"},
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
        const QString why = c.names == Nothing
                                ? QString()
                                : (c.names == Folder ? "Der Ordner " + code.path() : "Die Datei " + library) +
                                      QString::fromUtf8(c.why);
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
        EXPECT_EQ(PluginLoader(table, ui, HostProgram::scanner()).FindOrLoadPlugin(code.path(), "PROBEMOD"),
                  0);
    }
}

TEST(LibrarySafety, ALibraryOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    CodeFolder code;
    const QString library = code.add("PROBEMOD");
    ASSERT_EQ(::chown(QFile::encodeName(library).constData(), 65534, 65534), 0);
    EXPECT_EQ(WhyLibraryUnsafe(library),
              "Die Datei " + library + " gehört dem Benutzer 65534, nicht diesem (0) oder root");
}

// Whoever may rename entries in a folder on the way to the library can swap the library: the
// folders above the code folder count, as written and with links resolved; sticky ones (/tmp) do not.
TEST(LibrarySafety, FoldersOnTheWayThatSomeoneElseControlsAreRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give folders to another user";
    constexpr uid_t kOtherUser = 65534;
    const quillo::testing::UserHiveScope hive;
    const QDir base(hive.folder());
    const auto folder = [&](const QString& path, uid_t owner, mode_t mode) {
        const QString full = base.filePath(path);
        EXPECT_TRUE(QDir().mkpath(full));
        EXPECT_EQ(::chown(QFile::encodeName(full).constData(), owner, owner), 0);
        SetMode(full, mode);
        return full;
    };
    const QString plugin = CodeFolder::builtPlugin("PROBEMOD");
    const auto library = [&](const QString& codeFolder) {
        const QString path = QDir(codeFolder).filePath("PROBEMOD.dll");
        QFile::copy(plugin, path);
        SetMode(path, 0755);
        return path;
    };

    // The other user's folder holds the code folder (anyone's folder and link there is theirs to swap).
    const QString theirs = folder("theirs", kOtherUser, 0755);
    library(folder("theirs/Quillo/Code", 0, 0755));
    // Their folder holds a root-owned folder, and a code folder of ours is a link to it.
    library(folder("theirs/lib", 0, 0755));
    folder("ours/Quillo", 0, 0755);
    ASSERT_TRUE(QFile::link(base.filePath("theirs/lib"), base.filePath("ours/Quillo/Code")));
    // A group-writable folder above; a sticky world-writable one.
    const QString shared = folder("shared", 0, 0775);
    library(folder("shared/Quillo/Code", 0, 0755));
    library(folder("sticky/Quillo/Code", 0, 0755));
    SetMode(base.filePath("sticky"), 01777);

    const struct {
        const char* codeFolder;
        QString why;
    } cases[] = {
        {"theirs/Quillo/Code",
         "Der Ordner " + theirs + " gehört dem Benutzer 65534, nicht diesem (0) oder root"},
        {"ours/Quillo/Code",
         "Der Ordner " + theirs + " gehört dem Benutzer 65534, nicht diesem (0) oder root"},
        {"shared/Quillo/Code", "Der Ordner " + shared + " ist für die Gruppe beschreibbar (Modus 0775)"},
        {"sticky/Quillo/Code", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeFolder);
        const QString code = base.filePath(c.codeFolder);
        const QString path = QDir(code).filePath("PROBEMOD.dll");
        EXPECT_EQ(WhyLibraryUnsafe(path), c.why);
        PluginTable table;
        ScriptedUi ui;
        PluginLoader(table, ui, HostProgram::scanner()).LoadPlugins(code);
        EXPECT_EQ(table.PluginCount(), c.why.isEmpty() ? 1 : 0);
        if (!c.why.isEmpty()) {
            EXPECT_FALSE(quillo::testing::isLoaded(path));
        }
    }
}

} // namespace
