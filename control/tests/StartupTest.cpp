/*
 * Runs the program's start-up against a real temporary mail store, built by the mail store tool
 * and reached through environment variables. Start-up takes the command line, the program folder
 * and a menu installer, and ends in one of three ways: a session ready for the form, an installed
 * menu entry, or a ProgramEnded exception. The tests check which way was taken, the messages
 * shown, the session read from the files, and the plug-ins copied into the code folder. The last
 * test runs the separate plug-in update twice in a row.
 */
#include "quillo/control/ControlStartup.h"

#include "quillo/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace quillo;
using namespace quillo::control;

namespace {

// Returns void because the ASSERT macros can only be used in functions that do. The bytes are
// flushed when the QFile is closed at the end of the scope.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A throw-away mail store with the archive "Eingang", its component registered in a throw-away
// hive, and a program folder holding one plug-in and a library of the groupware client.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(tmp.isValid());
        const QDir t(tmp.path());
        store = t.filePath("store");
        // Both variables must be set before the tool is called, since the child process inherits
        // the environment of this one.
        qputenv("DAVID_ROOT", store.toUtf8());
        qputenv("QUILLO_HIVE", t.filePath("hive.sqlite3").toUtf8());
        Mailstore({"init"});
        Mailstore({"mkarchive", "Eingang"});
        archiveFolder = QDir(store).filePath(".Eingang");

        program = t.filePath("program");
        ASSERT_TRUE(QDir().mkpath(program));
        ASSERT_TRUE(QFile::copy(QDir(QUILLO_TEST_PLUGIN_DIR).filePath("PROBEMOD.dll"),
                                QDir(program).filePath("PROBEMOD.dll")));
        // Ends in .dll but is no plug-in; it is here to show that start-up does not copy every
        // library it finds.
        WriteFile(QDir(program).filePath("dvapi32.dll"), "the client's own library");
        // Only the path is set. Tests that need the folder call MakeCodeFolder(), the others watch
        // how start-up deals with its absence.
        codeFolder = QDir(store).filePath("ambervaleApps/Quillo/Code");
    }
    // The environment and the default locale belong to the whole process and would otherwise leak
    // into the next test.
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        qunsetenv("DAVID_ROOT");
        qunsetenv("QUILLO_HIVE");
    }

    // Waits up to 30 seconds and takes any exit code but 0 as a failure, quoting what the tool
    // wrote to its error output.
    void Mailstore(const QStringList& args) {
        QProcess tool;
        tool.start(QStringLiteral(MAILSTORE_TOOL), args);
        ASSERT_TRUE(tool.waitForFinished(30000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }

    void MakeCodeFolder() { ASSERT_TRUE(QDir().mkpath(codeFolder)); }

    // Runs start-up; false when it installed the menu entry, nullopt when it ended the program.
    std::optional<bool> Run(const QString& commandLine) {
        // The installer only counts its calls, so no test touches a real menu.
        StartupInputs inputs{commandLine, program, [this](Ui&) { ++menuInstalls; }};
        try {
            return startup.run(inputs);
        } catch (const ProgramEnded&) {
            // ProgramEnded is how start-up ends the program; catching it here lets the test go on
            // and check what was shown before.
            return std::nullopt;
        }
    }

    QTemporaryDir tmp;
    QString store, archiveFolder, program, codeFolder;
    quillo::testing::ScriptedUi ui;
    // Declared after ui because members are initialised in order of declaration and it is built
    // from ui.
    ControlStartup startup{ui};
    int menuInstalls = 0;
};

} // namespace

TEST_F(StartupTest, AnArchiveWithoutARowIsEditedAsNewAndThePluginIsDeployedAndListed) {
    MakeCodeFolder();
    WriteFile(QDir(codeFolder).filePath("Quillo.CSV"),
              "ARCHIV;ZIEL;METHODE;AKTIV\r\nVertrieb;/v;PROBEMOD;1\r\n");

    ASSERT_EQ(Run(archiveFolder), std::optional<bool>(true));

    const ControlSession& s = startup.session();
    EXPECT_EQ(s.codeFolder, codeFolder);
    EXPECT_EQ(s.realName, archiveFolder);
    EXPECT_EQ(s.showName, "Eingang");
    // No row matches "Eingang", hence 0. The list still holds just the "Vertrieb" row, as start-up
    // does not add one for the new archive.
    EXPECT_EQ(s.currentDefinition, 0);
    EXPECT_EQ(s.definitions.size(), 1);
    EXPECT_EQ(s.settings, QuilloSettings{}) << "no settings file: one minute, midnight, no shut-down";
    EXPECT_TRUE(QFile::exists(QDir(codeFolder).filePath("PROBEMOD.dll")));
    EXPECT_FALSE(QFile::exists(QDir(codeFolder).filePath("dvapi32.dll")));
    const QList<PluginListing> listed = startup.plugins().list();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, "PROBEMOD");
    EXPECT_FALSE(listed[0].description.isEmpty());
    EXPECT_TRUE(ui.shown.empty()) << ui.shown[0].text.toStdString();
    EXPECT_EQ(menuInstalls, 0);
}

TEST_F(StartupTest, TheFirstRowWhoseArchiveMatchesTheDisplayNameInAnyCapitalsIsEdited) {
    MakeCodeFolder();
    // The blank line counts as a row: Vertrieb is 1, the blank 2, EINGANG 3 and eingang 4. So the
    // first match is 3, and dropping blanks would shift the number.
    WriteFile(QDir(codeFolder).filePath("Quillo.CSV"), "ARCHIV;ZIEL;METHODE;AKTIV\r\n"
                                                       "Vertrieb;/v;PROBEMOD;1\r\n"
                                                       "\r\n"
                                                       "EINGANG;/e;PROBEMOD;1\r\n"
                                                       "eingang;/zweite;PROBEMOD;0\r\n");
    // A trailing slash on the archive folder makes no difference.
    ASSERT_EQ(Run(archiveFolder + "/"), std::optional<bool>(true));
    EXPECT_EQ(startup.session().currentDefinition, 3);
    EXPECT_EQ(startup.session().definitions.size(), 4);
}

TEST_F(StartupTest, AMissingCodeFolderIsCreatedOnlyWhenTheAdministratorSaysYes) {
    ui.answers = {Answer::No};
    EXPECT_EQ(Run(archiveFolder), std::nullopt);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "Das Verzeichnis " + codeFolder +
                                    " existiert noch nicht.\r\nDort wird die Steuerdatei Quillo.CSV erwartet!"
                                    "\r\n\r\nSoll das Verzeichnis angelegt werden?");
    EXPECT_EQ(ui.shown[0].title, "Quillo Pfad");
    EXPECT_EQ(ui.shown[0].icon, Icon::Question);
    EXPECT_EQ(ui.shown[0].buttons, Buttons::YesNo);
    EXPECT_FALSE(QFileInfo::exists(codeFolder));

    ui.answers = {Answer::Yes};
    // A fresh object plays a second start of the program, after the first one ended on No.
    ControlStartup second(ui);
    EXPECT_TRUE(second.run({archiveFolder, program, [](Ui&) {}}));
    EXPECT_TRUE(QFileInfo(codeFolder).isDir());
    EXPECT_TRUE(QFile::exists(QDir(codeFolder).filePath("PROBEMOD.dll")));
}

TEST_F(StartupTest, WithoutAnArchiveFolderTheMenuEntryIsInstalledInstead) {
    MakeCodeFolder();
    WriteFile(QDir(tmp.path()).filePath("a-file"), "x");
    // No argument, a plain file and a path that does not exist are treated alike: none of them is
    // a folder.
    for (const QString& commandLine :
         {QString(), QDir(tmp.path()).filePath("a-file"), QDir(tmp.path()).filePath("nothing-there")}) {
        ControlStartup s(ui);
        // Reset so that each command line has to install the entry exactly once by itself.
        menuInstalls = 0;
        EXPECT_FALSE(s.run({commandLine, program, [this](Ui&) { ++menuInstalls; }}))
            << commandLine.toStdString();
        EXPECT_EQ(menuInstalls, 1);
    }
}

TEST_F(StartupTest, AFolderThatIsNoArchiveIsReportedAndNoFormIsShown) {
    MakeCodeFolder();
    // The program folder exists but is no archive of the store. Being a folder, it leads to an
    // error message and not to the menu entry.
    EXPECT_EQ(Run(program), std::nullopt);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.contains(program)) << ui.shown[0].text.toStdString();
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
}

TEST_F(StartupTest, WithoutTheGroupwareComponentTheLogonFailureIsShownAndTheProgramEnds) {
    // Nothing creates this hive, so the component registered in SetUp cannot be found through it.
    qputenv("QUILLO_HIVE", QDir(tmp.path()).filePath("empty-hive.sqlite3").toUtf8());
    EXPECT_EQ(Run(archiveFolder), std::nullopt);
    ASSERT_EQ(ui.shown.size(), 1u);
    const QString logonFailed =
        "Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?\r\r";
    EXPECT_TRUE(ui.shown[0].text.startsWith(logonFailed)) << ui.shown[0].text.toStdString();
    // The fixed text alone is not enough; the cause has to follow it.
    EXPECT_GT(ui.shown[0].text.size(), logonFailed.size()) << "the reason beneath it";
    EXPECT_EQ(ui.shown[0].title, "QuilloControl Logon fehlgeschlagen");
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
}

TEST_F(StartupTest, SettingsThatCannotBeTakenAsWrittenAreReportedInOneBox) {
    MakeCodeFolder();
    // 90 minutes would be 900 tenths, which is held at the upper limit of 600. The unreadable time
    // falls back to the default value.
    WriteFile(QDir(codeFolder).filePath("Quillo.INI"), "ScanInterval = 90\r\n"
                                                       "DownTime = kaputt\r\n"
                                                       "DoDownAtDownTime = 5\r\n");
    ASSERT_EQ(Run(archiveFolder), std::optional<bool>(true));
    const QuilloSettings& s = startup.session().settings;
    EXPECT_EQ(s.scanIntervalTicks, 600);
    EXPECT_EQ(s.downTime, DateTimeValue{});
    EXPECT_EQ(s.doDownAtDownTime, 0) << "an unreadable down time leaves the shut-down off, as in the scanner";
    // Both complaints share a single box, so the user has one message to confirm.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].icon, Icon::Exclamation);
    EXPECT_TRUE(ui.shown[0].text.contains("kaputt")) << ui.shown[0].text.toStdString();
    EXPECT_TRUE(ui.shown[0].text.contains("ScanInterval 90")) << ui.shown[0].text.toStdString();
}

// After an upgrade: missing plug-ins are copied, equal versions stay, an unreadable version is a
// failure that leaves the file alone; the code folder and the copies are never group-writable.
TEST_F(StartupTest, UpdatingPluginsCopiesMissingOnesAndKeepsEqualVersionsWhateverTheUmask) {
    // With 002 new files keep group write permission, which is the situation the test needs. The
    // umask belongs to the process, so the destructor restores it even when an ASSERT leaves the
    // test early.
    struct UmaskScope {
        mode_t previous = ::umask(002);
        ~UmaskScope() { ::umask(previous); }
    } groupWritableByDefault;
    // The source is made group-writable too, because QFile::copy carries the permissions of the
    // source over to the copy.
    QFile::setPermissions(QDir(program).filePath("PROBEMOD.dll"),
                          QFile::permissions(QDir(program).filePath("PROBEMOD.dll")) | QFile::WriteGroup);
    ASSERT_TRUE(QFile::copy(QDir(QUILLO_TEST_PLUGIN_DIR).filePath("NOCLASS.dll"),
                            QDir(program).filePath("NOCLASS.dll")));
    const StartupInputs inputs{QString(), program, [](Ui&) {}};

    // The code folder does not exist yet, so the folder whose permissions are checked below is the
    // one this call made. Plug-ins missing there are simply copied, so NOCLASS causes no failure
    // yet.
    EXPECT_TRUE(startup.updatePlugins(inputs));
    ASSERT_FALSE(ui.shown.empty());
    EXPECT_TRUE(ui.shown.back().text.contains("PROBEMOD.dll: neu in den Code-Ordner kopiert"))
        << ui.shown.back().text.toStdString();
    for (const QString& path : {codeFolder, QDir(codeFolder).filePath("PROBEMOD.dll")})
        EXPECT_FALSE(QFile::permissions(path) & (QFile::WriteGroup | QFile::WriteOther))
            << path.toStdString();

    // A separate user interface holds only the report of the second run, in which both plug-ins
    // are already in place and their versions have to be compared.
    quillo::testing::ScriptedUi again;
    ControlStartup second{again};
    EXPECT_FALSE(second.updatePlugins(inputs)) << "NOCLASS answers no version";
    ASSERT_EQ(again.shown.size(), 1u);
    const QString& text = again.shown[0].text;
    EXPECT_TRUE(text.contains("PROBEMOD.dll: 1.0-0 bleibt (mitgeliefert: 1.0-0)")) << text.toStdString();
    EXPECT_TRUE(text.contains("NOCLASS.dll: Version nicht lesbar, bleibt")) << text.toStdString();
}
