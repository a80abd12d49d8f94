/*
 * Starts a scanner on a prepared store and code folder and checks what the start does: the order
 * of its calls to the window, the boxes it shows and the conditions that end it. The tests arrange
 * store configuration, environment variables and control file first, because startScanner() goes
 * through the whole start sequence in one call. A refused start surfaces as ProgramEnded, and the
 * boxes recorded in ui_ then tell which check failed. A successful start leaves its results in
 * view_ and scanner_.
 */
#include "ScannerFixture.h"

#include "quillo/CodeFolder.h"
#include "quillo/PluginLoader.h"

#include <QDir>
#include <QFile>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner::testing {
namespace {

const QString kProbe = QString::fromUtf8(TEST_PLUGIN_DIR) + u"/PROBEMOD.dll"_s;

class ScannerStartTest : public ScannerTest {
protected:
    // Replaces the store's whole configuration with three version lines, so it has to run before
    // startScanner(). The file is closed when conf goes out of scope, which writes the text out
    // before the helper returns.
    void setServerVersion(int major, const char* text) {
        QFile conf(storeRoot_ + u"/quillo-store.conf"_s);
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
        conf.write("ServerMajorVersion=" + QByteArray::number(major) +
                   "\nServerMinorVersion=0\nServerVersionText=" + text + "\n");
    }
    // The size is checked first because index 0 would be out of range on an empty list. A failed
    // ASSERT leaves just this helper and the test goes on. A test that starts the scanner several
    // times has to clear ui_.shown in between.
    void expectOnlyBox(const QString& text, const QString& title, Icon icon, Buttons buttons = Buttons::Ok) {
        ASSERT_EQ(ui_.shown.size(), 1u);
        EXPECT_EQ(ui_.shown[0].text, text);
        EXPECT_EQ(ui_.shown[0].title, title);
        EXPECT_EQ(ui_.shown[0].icon, icon);
        EXPECT_EQ(ui_.shown[0].buttons, buttons);
    }
};

TEST_F(ScannerStartTest, RunsTheStartSequenceInOrderAndEndsWithTheTimers) {
    installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
    const QString target = folder(u"ziel"_s);
    writeControl(
        {{u"Eingang"_s, target, u"FILEDROP"_s, u"1"_s}, {u"Alt"_s, u"/nirgends"_s, u"FILEDROP"_s, u"0"_s}});
    writeSettings({25, {std::nullopt, QTime(2, 0)}, 1});
    startScanner();

    EXPECT_TRUE(ui_.shown.empty());
    EXPECT_EQ(view_.calls, (QStringList{u"restorePlacement"_s, u"showDefinitions"_s, u"startTimers"_s}));
    EXPECT_EQ(view_.versionText, u"Quillo 2.3-49 8.00 "_s + storeRoot_);
    EXPECT_EQ(scanner_->codeFolder(), codeFolder_);
    EXPECT_EQ(view_.statuses, QStringList{u" noch max. 6 sec bis zum ersten Scan "_s});
    // The interval counts ticks of 6 seconds: 25 ticks are 150 seconds, shown as 2,5 minutes with
    // a decimal comma.
    EXPECT_EQ(view_.intervalText, u"2,5"_s);
    EXPECT_EQ(scanner_->settings(), (QuilloSettings{25, {std::nullopt, QTime(2, 0)}, 1}));
    // With no ticks left the next tick starts a pass, which is why the status above promises at
    // most 6 seconds and not the interval's 150.
    EXPECT_EQ(scanner_->countdownTicks(), 0);

    ASSERT_EQ(view_.grid.size(), 2);
    EXPECT_EQ(view_.grid[0].archive, u"Eingang"_s);
    EXPECT_EQ(view_.grid[0].targetDir, target);
    // The plug-in table counts from 1 while the grid counts from 0. The check for a non-empty
    // version follows because two empty strings would be equal too.
    EXPECT_EQ(view_.grid[0].pluginVersion, scanner_->pluginTable()[1].Version);
    EXPECT_FALSE(view_.grid[0].pluginVersion.isEmpty());
    EXPECT_EQ(view_.grid[0].doneCount, u"0"_s);
    EXPECT_TRUE(view_.grid[0].active);
    EXPECT_FALSE(view_.grid[1].active) << "an inactive row's missing target is not asked about";
}

// Once the store is open its mails are in this process's memory: another process of the same user
// may not read it (ptrace needs a dumpable process) and a crash leaves no core file of it.
TEST_F(ScannerStartTest, AfterTheLogonTheProcessIsNotDumpable) {
    writeControl({});
    // The dumpable flag belongs to the whole process, so the start runs in a child and the test
    // process keeps its own flag.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Reading the flag beforehand proves that the start cleared it: a child that was not
        // dumpable to begin with exits with 1.
        const bool before = ::prctl(PR_GET_DUMPABLE) == 1;
        startScanner();
        // _exit skips destructors and exit handlers, so the child cannot remove the temporary
        // folder it shares with the parent.
        _exit(before && ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "dumpable after the logon: " << status;
}

TEST_F(ScannerStartTest, AServerBelowVersionEightIsRefused) {
    setServerVersion(7, "7.10");
    EXPECT_THROW(startScanner(), ProgramEnded);
    expectOnlyBox(u"Ihr David Server hat Version 7.10 - Quillo setzt David V8 oder neuer voraus."_s,
                  u"Quillo"_s, Icon::Critical);
}

TEST_F(ScannerStartTest, WithoutTheDavidComponentTheLogonFails) {
    qputenv("QUILLO_HIVE", dir_.filePath(u"leer.sqlite3"_s).toUtf8()); // nothing registered
    EXPECT_THROW(startScanner(), ProgramEnded);
    ASSERT_EQ(ui_.shown.size(), 1u);
    const QString logonFailed =
        u"Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?\r\r"_s;
    // The reason beneath the fixed text is not pinned down, just that there is one: hence
    // startsWith and a comparison of lengths.
    EXPECT_TRUE(ui_.shown[0].text.startsWith(logonFailed)) << ui_.shown[0].text.toStdString();
    EXPECT_GT(ui_.shown[0].text.size(), logonFailed.size()) << "the reason beneath it";
    EXPECT_EQ(ui_.shown[0].title, u"Quillo Logon fehlgeschlagen"_s);
    EXPECT_EQ(view_.calls, QStringList{u"restorePlacement"_s}) << "no wait: a missing component is no outage";
}

TEST_F(ScannerStartTest, AMissingCodeFolderOrAFileInItsPlaceEndsTheProgram) {
    ASSERT_TRUE(QDir(codeFolder_).removeRecursively());
    // The order matters: the first round finds nothing at the path, and the second can create a
    // plain file there because the folder is already gone.
    for (bool fileInItsPlace : {false, true}) {
        if (fileInItsPlace) {
            QFile file(codeFolder_);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        ui_.shown.clear();
        EXPECT_THROW(startScanner(), ProgramEnded);
        expectOnlyBox(u"Das Verzeichnis "_s + codeFolder_ +
                          u" existiert noch nicht.\rDort wird die Steuerdatei Quillo.CSV erwartet!\r\r"
                          u"Bitte zuerst QuilloControl.EXE starten"_s,
                      u"Quillo Pfad"_s, Icon::Critical);
    }
}

TEST_F(ScannerStartTest, OnlyTheWholeWordDebugSelectsTheDeveloperFolderAndTheProbePlugin) {
    const QString debugFolder = folder(u"entwickler"_s);
    qputenv("QUILLO_DEBUG_CODE_FOLDER", debugFolder.toUtf8());
    plugins::RegisterDLL(kProbe);
    // Both control files get this same row, so the rounds differ in the folder chosen and the
    // plug-ins found there.
    const ControlRow row{u"Eingang"_s, folder(u"ziel"_s), u"PROBEMOD"_s, u"1"_s};
    ASSERT_TRUE(WriteControlFile(ControlFilePathIn(debugFolder), {row}).ok);
    installPlugin(QString::fromUtf8(FILEDROP_LIBRARY));
    writeControl({row});

    // Case is ignored, but further text after the word makes it an ordinary command line: "DEBUG
    // x" gives the same folder as an empty one.
    const std::pair<QString, QString> cases[] = {{u"DEBUG"_s, debugFolder},
                                                 {u"debug"_s, debugFolder},
                                                 {u"DEBUG x"_s, codeFolder_},
                                                 {QString(), codeFolder_}};
    for (const auto& [commandLine, expectedFolder] : cases) {
        startScanner(commandLine);
        EXPECT_EQ(scanner_->codeFolder(), expectedFolder) << commandLine.toStdString();
        const plugins::PluginTable& table = scanner_->pluginTable();
        if (expectedFolder == debugFolder) {
            // A count of one shows that FILEDROP from the ordinary code folder was not loaded as
            // well, and makes reading table[1] valid.
            ASSERT_EQ(table.PluginCount(), 1) << commandLine.toStdString();
            EXPECT_EQ(table[1].Name, u"PROBEMOD"_s);
            EXPECT_EQ(table[1].InterfaceLevel, 1);
        } else {
            EXPECT_EQ(table[1].Name, u"FILEDROP"_s) << commandLine.toStdString();
        }
    }
    EXPECT_TRUE(ui_.shown.empty());
}

TEST_F(ScannerStartTest, AMissingControlFileEndsTheProgramNamingTheFile) {
    EXPECT_THROW(startScanner(), ProgramEnded);
    const QString path = ControlFilePathIn(codeFolder_);
    expectOnlyBox(
        u"In der Datei "_s + path +
            u" werden die Definitionen erwartet,\rdie Quillo zyklisch abarbeiten soll. Diese Datei kann "
            u"mit QuilloControl.EXE\raus dem David Infocenter heraus generiert und erweitert werden"_s,
        path, Icon::Critical);
}

TEST_F(ScannerStartTest, AMissingTargetDirectoryIsAskedForUntilMadeOrCancelled) {
    const QString question =
        u"Ziel-Verzeichnis\r\n%1\r\nexistiert nicht (mehr)!\r\nSoll es angelegt werden?"_s;
    const QString creatable = dir_.filePath(u"neu/tief/ziel"_s);
    // A plain file stands where the path needs a folder, so datei/ziel cannot be created whatever
    // rights the test runs with.
    QFile blocker(dir_.filePath(u"datei"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const QString impossible = dir_.filePath(u"datei/ziel"_s);

    writeControl({{u"A"_s, creatable, u"FILEDROP"_s, u"1"_s}});
    startScanner();
    expectOnlyBox(question.arg(creatable), u"Quillo Validation"_s, Icon::None, Buttons::OkCancel);
    EXPECT_TRUE(QDir(creatable).exists());

    ui_.shown.clear();
    writeControl({{u"A"_s, impossible, u"FILEDROP"_s, u"1"_s}});
    // Two attempts to create the folder fail and each brings the question back; Cancel then ends
    // the program, which makes three boxes.
    ui_.answers = {Answer::Ok, Answer::Ok, Answer::Cancel};
    EXPECT_THROW(startScanner(), ProgramEnded);
    ASSERT_EQ(ui_.shown.size(), 3u) << "asked again while it cannot be made";
    EXPECT_EQ(ui_.shown[2].text, question.arg(impossible));
}

} // namespace
} // namespace quillo::scanner::testing
