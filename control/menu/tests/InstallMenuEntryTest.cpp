/*
 * Runs the whole installation against real files in a temporary folder, with a scripted user
 * interface that records the message boxes. Each test puts a "tobit.ini" in place or leaves it
 * out, calls InstallMenuEntry and then compares file bytes, folder listings and box texts. The
 * default locale, the clock and the writer are set by the tests, because the backup's name and the
 * failure paths depend on them. Where the program would end, ProgramEnded is thrown, and the boxes
 * shown before it can still be checked.
 */
#include "quillo/InstallMenuEntry.h"
#include "quillo/ScriptedUi.h"
#include "quillo/SystemReason.h"
#include "quillo/testing/TinyTmpfs.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

using quillo::Icon;
using quillo::InstallMenuEntry;
using quillo::MenuInstallSetup;
using quillo::ProgramEnded;
using quillo::testing::ScriptedUi;

namespace {

// The two bytes above ASCII show that an edit keeps foreign lines byte for byte in their one-byte
// encoding. The literal is split after \x84 because a hex escape takes in every hex digit that
// follows, and "d" and "e" are hex digits.
const QByteArray kOriginal = "[Settings]\r\nLang=\x84"
                             "de\x93\r\n[DVWIN]\r\nArchiveCommand01=A,a.exe %s\r\n[End]\r\n";
// The original plus one line: the highest foreign number is 01, so ours becomes 02 and stands
// directly below it, before "[End]".
const QByteArray kInstalled = "[Settings]\r\nLang=\x84"
                              "de\x93\r\n[DVWIN]\r\nArchiveCommand01=A,a.exe %s\r\n"
                              "ArchiveCommand02=QuilloControl,/opt/quillo/QuilloControl %s\r\n[End]\r\n";

// Every test gets a new fixture, and so an empty folder, an empty list of boxes and the default
// setup.
class InstallMenuEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The backup's name is built from the locale's date text. The German one holds no "/", so
        // the rename can work; two tests switch to the American one to make it fail.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        ASSERT_TRUE(root.isValid());
        setup.windowsFolder = path("windows");
        // Named but not created here. Tests that need the per-user copy make this folder
        // themselves, and its absence is a case of its own.
        setup.virtualStoreWindowsFolder = path("profile/AppData/Local/VirtualStore/windows");
        setup.programFolder = "/opt/quillo";
        setup.programFileName = "QuilloControl";
        // A fixed time makes the backup's name predictable: "TobitINI 16122026 020000.BAK".
        setup.now = QDateTime(QDate(2026, 12, 16), QTime(2, 0, 0));
        QDir().mkpath(setup.windowsFolder);
    }
    // The default locale belongs to the whole process and would otherwise carry over into later
    // tests.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    QString path(const QString& relative) const { return root.filePath(relative); }
    // A failed ASSERT leaves this helper but not the calling test. The file is closed on return,
    // so the bytes are on hand before the installation reads them.
    static void write(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Folders are left out and the names are sorted, so a test can compare the whole listing and
    // notice a stray backup or a leftover file.
    QStringList filesIn(const QString& folder) const {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir root;
    MenuInstallSetup setup;
    // Collects the boxes of all runs within one test, so a second run's box is found at index 1.
    ScriptedUi ui;
};

TEST_F(InstallMenuEntryTest, addsTheEntryKeepsABackupAndSaysSo) {
    write(path("windows/tobit.ini"), kOriginal);
    InstallMenuEntry(ui, setup);

    EXPECT_EQ(read(path("windows/tobit.ini")), kInstalled);
    // The backup must hold the bytes from before the edit, not a converted copy.
    EXPECT_EQ(read(path("windows/TobitINI 16122026 020000.BAK")), kOriginal);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "Aufruf");
    EXPECT_EQ(ui.shown[0].icon, Icon::Information);
    EXPECT_EQ(ui.shown[0].text,
              "Tobit.INI in " + setup.windowsFolder +
                  " wurde erfolgreich erweitert.\r\n\r\nBitte starten Sie QuilloControl aus dem "
                  "David Infocenter heraus und zwar aus dem Kontext-Menü des zu überwachenden "
                  "Archivs");
}

TEST_F(InstallMenuEntryTest, secondRunChangesNothing) {
    write(path("windows/tobit.ini"), kOriginal);
    InstallMenuEntry(ui, setup);
    const QStringList filesAfterFirstRun = filesIn(setup.windowsFolder);
    // One second later a second backup would be called "... 020001.BAK". It would show up in the
    // listing instead of hiding behind the first one's name.
    setup.now = setup.now.addSecs(1);
    InstallMenuEntry(ui, setup);

    EXPECT_EQ(filesIn(setup.windowsFolder), filesAfterFirstRun);
    EXPECT_EQ(read(path("windows/tobit.ini")), kInstalled);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].title, "Aufruf QuilloControl");
    EXPECT_TRUE(
        ui.shown[1].text.startsWith("QuilloControl wurde bereits initialisiert.\r\n\r\nBitte starten"));
}

// Both files start out equal, so the one that differs afterwards is the one that was edited.
TEST_F(InstallMenuEntryTest, theVirtualStoreCopyWinsWhenBothExist) {
    QDir().mkpath(setup.virtualStoreWindowsFolder);
    write(path("windows/tobit.ini"), kOriginal);
    write(setup.virtualStoreWindowsFolder + "/tobit.ini", kOriginal);
    InstallMenuEntry(ui, setup);

    EXPECT_EQ(read(path("windows/tobit.ini")), kOriginal);
    EXPECT_EQ(read(setup.virtualStoreWindowsFolder + "/tobit.ini"), kInstalled);
}

TEST_F(InstallMenuEntryTest, failedBackupFallsBackToTheVirtualStoreCopy) {
    // A date text holding "/" can never name a file: the backup rename fails.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The folder exists but holds no "tobit.ini". The expected result there is thus the content
    // read from the Windows folder plus the new entry.
    QDir().mkpath(setup.virtualStoreWindowsFolder);
    write(path("windows/tobit.ini"), kOriginal);
    InstallMenuEntry(ui, setup);

    EXPECT_EQ(read(path("windows/tobit.ini")), kOriginal);
    EXPECT_EQ(read(setup.virtualStoreWindowsFolder + "/tobit.ini"), kInstalled);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_TRUE(ui.shown[0].text.startsWith("Tobit.INI in " + setup.virtualStoreWindowsFolder + " wurde"));
}

TEST_F(InstallMenuEntryTest, failedBackupWithoutWayOutEndsAndChangesNothing) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    write(path("windows/tobit.ini"), kOriginal);
    // The per-user folder is not created here, which leaves no second place to write to. That
    // turns the failed rename into the end of the program.
    EXPECT_THROW(InstallMenuEntry(ui, setup), ProgramEnded);

    EXPECT_EQ(read(path("windows/tobit.ini")), kOriginal);
    EXPECT_EQ(filesIn(setup.windowsFolder), QStringList{"tobit.ini"});
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "QuilloControl");
    EXPECT_EQ(ui.shown[0].text, "Die Datei Tobit.INI konnte in " + setup.windowsFolder +
                                    " nicht als Backup umnenannt werden,\r\ndaher können die Änderungen in "
                                    "Tobit.INI nicht gespeichert werden");
}

TEST_F(InstallMenuEntryTest, anUnreadableFileEndsNamingItAndTheSystemsReason) {
    // Reading a process's own memory from offset 0 fails on every kernel, for root too.
    ASSERT_TRUE(QFile::link("/proc/self/mem", path("windows/tobit.ini")));
    // The link can be opened, but reading it fails with EIO. This reaches the read error rather
    // than the "not found" message that a missing file gives.
    EXPECT_THROW(InstallMenuEntry(ui, setup), ProgramEnded);

    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "tobit.ini");
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
    EXPECT_EQ(ui.shown[0].text, "Die Datei " + setup.windowsFolder +
                                    "/tobit.ini konnte nicht gelesen werden (" + quillo::SystemReason(EIO) +
                                    "),\r\ndaher kann keine Erweiterung des Entry-Kontextmenüs im David "
                                    "Infocenter\r\nvorgenommen werden.");
    EXPECT_EQ(filesIn(setup.windowsFolder), QStringList{"tobit.ini"}) << "no backup";
}

TEST_F(InstallMenuEntryTest, aProgramPathWindows1252CannotHoldIsRefusedNamingItsCharacters) {
    // The first character occurs twice in the path, but the message below lists it once: each
    // character is named at its first appearance.
    setup.programFolder = QString::fromUtf8("/opt/\u7A0B\u5E8F/\u7A0Bquillo");
    write(path("windows/tobit.ini"), kOriginal);
    InstallMenuEntry(ui, setup);

    // The path is refused without leaving a backup behind, and the call returns normally instead
    // of ending the program.
    EXPECT_EQ(filesIn(setup.windowsFolder), QStringList{"tobit.ini"});
    EXPECT_EQ(read(path("windows/tobit.ini")), kOriginal);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "TOBIT.INI");
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
    EXPECT_EQ(ui.shown[0].text, "Der Programmpfad " + setup.programFolder +
                                    "/QuilloControl enthält Zeichen, die Windows-1252 nicht kennt (" +
                                    QString::fromUtf8("\u7A0B\u5E8F") +
                                    "),\r\ndaher kann er nicht in die Datei " + setup.windowsFolder +
                                    "/tobit.ini eingetragen werden. Die Datei bleibt unverändert.");
}

TEST_F(InstallMenuEntryTest, aFailedWritePutsTheBackupBackOrSaysWhereItLies) {
    const QString ini = path("windows/tobit.ini");
    const QString backup = path("windows/TobitINI 16122026 020000.BAK");
    const QString failure = "Kein Platz auf dem Gerät";

    // The writer leaves a half-written file behind: the backup replaces it.
    setup.writeLines = [&](const QString& target, const QStringList&) {
        write(target, "[DVW");
        // The last two texts differ in that the first also names the path. The box is expected to
        // show the bare reason, since it names the folder itself.
        return quillo::WriteResult{false, 0, "Cannot write " + target + ": " + failure, failure};
    };
    write(ini, kOriginal);
    InstallMenuEntry(ui, setup);
    EXPECT_EQ(read(ini), kOriginal);
    // The backup was moved back, not copied: its name is gone from the folder.
    EXPECT_EQ(filesIn(setup.windowsFolder), QStringList{"tobit.ini"});
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].title, "TOBIT.INI");
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
    EXPECT_EQ(ui.shown[0].text,
              "Fehler " + failure + "\r\nbeim Sichern von TOBIT.INI in " + setup.windowsFolder);

    // A folder left in its place cannot be replaced: the message names the backup.
    setup.writeLines = [&](const QString& target, const QStringList&) {
        // Creating "inside" turns the target itself into a folder that is not empty, so renaming
        // the backup onto it must fail.
        QDir().mkpath(target + "/inside");
        return quillo::WriteResult{false, 0, "Cannot write " + target + ": " + failure, failure};
    };
    // This run relies on the first one having restored everything: it reads the original file
    // again and, as the clock has not moved, uses the same backup name.
    InstallMenuEntry(ui, setup);
    EXPECT_EQ(read(backup), kOriginal);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].text, "Fehler " + failure + "\r\nbeim Sichern von TOBIT.INI in " +
                                    setup.windowsFolder +
                                    "\r\n\r\nDie bisherige Datei konnte nicht zurückgeholt werden (" +
                                    quillo::SystemReason(EISDIR) + "),\r\nsie liegt als Backup in " + backup);
}

TEST_F(InstallMenuEntryTest, aFullDiskKeepsTheOldFileAndSaysSoInTheSystemsWords) {
    const quillo::testing::TinyTmpfs disk;
    // Where the small file system cannot be mounted, the test is skipped rather than failed.
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason().toStdString();
    setup.windowsFolder = disk.path();
    const QString ini = disk.filePath("tobit.ini");
    // The file has to be written before the disk is filled, as there would be no room for it
    // afterwards.
    write(ini, kOriginal);
    ASSERT_TRUE(disk.fill());

    InstallMenuEntry(ui, setup);
    EXPECT_EQ(read(ini), kOriginal);
    // Hidden files are listed too because ".filler" is one. The exact list shows that neither a
    // backup nor a partly written file remains.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".filler", "tobit.ini"}));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text,
              "Fehler " + quillo::SystemReason(ENOSPC) + "\r\nbeim Sichern von TOBIT.INI in " + disk.path());
}

TEST_F(InstallMenuEntryTest, missingFileOrSectionEndsWithItsMessage) {
    EXPECT_THROW(InstallMenuEntry(ui, setup), ProgramEnded);
    // The blank after the bracket matters: the header is compared as a whole line, so this file
    // has no [DVWIN] section although it looks as if it had one.
    write(path("windows/tobit.ini"), "[DVWIN] \r\n");
    EXPECT_THROW(InstallMenuEntry(ui, setup), ProgramEnded);

    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[0].title, "tobit.ini");
    EXPECT_EQ(ui.shown[0].icon, Icon::Critical);
    EXPECT_EQ(
        ui.shown[0].text,
        "Datei " + setup.windowsFolder +
            "/tobit.ini nicht gefunden,\r\ndaher kann keine Erweiterung des Entry-Kontextmenüs im David "
            "Infocenter\r\nvorgenommen werden. Ist das David Infocenter auf diesem PC installiert?");
    EXPECT_EQ(ui.shown[1].title, "[DVWIN]");
    EXPECT_EQ(ui.shown[1].text,
              "In der Datei " + setup.windowsFolder +
                  "/tobit.ini konnte die Sektion [DVWIN]\r\nnicht gefunden werden. Daher ist "
                  "kein automatischer Eintrag von QuilloControl möglich");
    // Ending over a missing section must leave the file as it was, blank included.
    EXPECT_EQ(read(path("windows/tobit.ini")), "[DVWIN] \r\n");
}

} // namespace
