/*
 * Adds the program's entry to the InfoCenter's tobit.ini and reports every outcome to the user.
 * InstallMenuEntry finds and reads the file, has the new lines worked out in memory, renames the
 * old file to a backup and writes the new one. Nothing on disk changes before that rename, so the
 * earlier checks can simply stop. If writing fails after a backup was made, the backup is renamed
 * back. Some failures also end the program through Fail, others only show a message and return.
 */
#include "quillo/InstallMenuEntry.h"

#include "quillo/AnsiText.h"
#include "quillo/Regional.h"
#include "quillo/ShellFolders.h"
#include "quillo/SystemReason.h"
#include "quillo/TextPath.h"
#include "quillo/TobitIniEdit.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace quillo {

namespace {

// Must stand before kNoMenuExtension, which is built from it: globals of one source file are
// initialised in the order they are defined.
const QString kCrLf = QStringLiteral("\r\n");
const QString kNoMenuExtension =
    "daher kann keine Erweiterung des Entry-Kontextmenüs im David Infocenter" + kCrLf + "vorgenommen werden.";
const QString kStartFromInfoCenter =
    QStringLiteral("Bitte starten Sie QuilloControl aus dem David Infocenter heraus und zwar "
                   "aus dem Kontext-Menü des zu überwachenden Archivs");

QString IniPath(const QString& folder) {
    return JoinPath(folder, QStringLiteral("tobit.ini"));
}

// "TobitINI " + the regional date-time text without ":" and ".", + ".BAK".
QString BackupPath(const QString& folder, const QDateTime& now) {
    QString stamp = RegionalDateTimeText({now.date(), now.time()});
    // Windows allows no colon in a file name; 14:07:09 becomes 140709.
    stamp.remove(':').remove('.');
    return JoinPath(folder, QStringLiteral("TobitINI ") + stamp + QStringLiteral(".BAK"));
}

// Windows can redirect a program's writes to its own folder into a per-user VirtualStore copy.
// That copy is chosen only when both its folder (1) and the file in it (2) exist; otherwise the
// Windows folder is used, whether or not the file is there.
QString ChooseIniFolder(const MenuInstallSetup& setup) {
    const QString& copy = setup.virtualStoreWindowsFolder;
    if (!copy.isEmpty() && FileOrFolderExist(copy) == 1 && FileOrFolderExist(IniPath(copy)) == 2)
        return copy;
    return setup.windowsFolder;
}

QString BaseName(const QString& fileName) {
    // Cuts only the last suffix: "a.b.exe" gives "a.b".
    return QFileInfo(fileName).completeBaseName();
}

// The characters of text that Windows-1252 cannot hold, each once, in order.
QString CharactersWithoutCp1252(const QString& text) {
    QString found;
    // Goes by whole code points, since a character outside the basic plane takes two QChars and
    // would otherwise be tested and listed as two halves.
    for (const char32_t code : text.toUcs4()) {
        const QString character = QString::fromUcs4(&code, 1);
        int unmappable = 0;
        EncodeCp1252(character, &unmappable);
        if (unmappable > 0 && !found.contains(character))
            found += character;
    }
    return found;
}

// Renames the backup over whatever the failed write left; the system's reason when that fails.
std::optional<QString> PutBackupBack(const QString& backup, const QString& iniPath) {
    // QFile::rename would refuse to replace an existing file, and a failed write may have left
    // one.
    if (std::rename(QFile::encodeName(backup).constData(), QFile::encodeName(iniPath).constData()) == 0)
        return std::nullopt;
    // errno is read straight after the failed call, before another one can change it.
    return SystemReason(errno);
}

// Ends the program through the Ui; callers return right after it, as tests' Ui may unwind.
void Fail(Ui& ui, const QString& text, const QString& caption) {
    // The message comes first, because end() may not return.
    ui.tell(text, caption, Icon::Critical);
    ui.end();
}

} // namespace

MenuInstallSetup MenuInstallSetup::current() {
    // The time is taken once here, so the backup's name depends only on the setup passed in.
    // writeLines is not listed and keeps its default.
    return {WindowsFolder(), VirtualStoreWindowsFolder(), QCoreApplication::applicationDirPath(),
            QFileInfo(QCoreApplication::applicationFilePath()).fileName(), QDateTime::currentDateTime()};
}

void InstallMenuEntry(Ui& ui, const MenuInstallSetup& setup) {
    QString iniFolder = ChooseIniFolder(setup);
    if (FileOrFolderExist(IniPath(iniFolder)) != 2)
        return Fail(ui,
                    "Datei " + IniPath(iniFolder) + " nicht gefunden," + kCrLf + kNoMenuExtension +
                        " Ist das David Infocenter auf diesem PC installiert?",
                    QStringLiteral("tobit.ini"));

    QString readReason;
    const auto lines = ReadAnsiLines(IniPath(iniFolder), &readReason);
    if (!lines)
        return Fail(ui,
                    "Die Datei " + IniPath(iniFolder) + " konnte nicht gelesen werden (" + readReason + ")," +
                        kCrLf + kNoMenuExtension,
                    QStringLiteral("tobit.ini"));
    const QString executablePath = JoinPath(setup.programFolder, setup.programFileName);
    // Works on the lines in memory only; the result is written further down, once the backup step
    // is through.
    const MenuEdit edit = EditMenuEntry(*lines, executablePath);
    if (edit.outcome == MenuEdit::Outcome::NoSection)
        return Fail(
            ui,
            "In der Datei " + IniPath(iniFolder) + " konnte die Sektion [DVWIN]" + kCrLf +
                "nicht gefunden werden. Daher ist kein automatischer Eintrag von QuilloControl möglich",
            QStringLiteral("[DVWIN]"));
    if (edit.outcome == MenuEdit::Outcome::AlreadyInstalled) {
        ui.tell("QuilloControl wurde bereits initialisiert." + kCrLf + kCrLf + kStartFromInfoCenter,
                "Aufruf " + BaseName(setup.programFileName), Icon::Information);
        return;
    }

    // A path the InfoCenter's code page cannot hold would start a program that does not exist.
    const QString unmappable = CharactersWithoutCp1252(executablePath);
    // Checked before the rename, so the message can promise that the file is unchanged.
    if (!unmappable.isEmpty()) {
        ui.tell("Der Programmpfad " + executablePath + " enthält Zeichen, die Windows-1252 nicht kennt (" +
                    unmappable + ")," + kCrLf + "daher kann er nicht in die Datei " + IniPath(iniFolder) +
                    " eingetragen werden. Die Datei bleibt unverändert.",
                QStringLiteral("TOBIT.INI"), Icon::Critical);
        return;
    }

    // The rename never replaces an existing file, so a second run within the same second
    // cannot destroy the first backup.
    const QString backup = BackupPath(iniFolder, setup.now);
    const bool backedUp = QFile::rename(IniPath(iniFolder), backup);
    // A failed rename with the file still in place means that this folder does not allow the
    // change. The VirtualStore folder is then the way out, unless it is the folder already in use,
    // is not known or does not exist.
    if (!backedUp && FileOrFolderExist(IniPath(iniFolder)) == 2) {
        const QString& copy = setup.virtualStoreWindowsFolder;
        // Compared without regard to case, as Windows treats paths.
        if (iniFolder.compare(copy, Qt::CaseInsensitive) == 0 || copy.isEmpty() ||
            FileOrFolderExist(copy) != 1)
            return Fail(ui,
                        "Die Datei Tobit.INI konnte in " + iniFolder + " nicht als Backup umnenannt werden," +
                            kCrLf + "daher können die Änderungen in Tobit.INI nicht gespeichert werden",
                        QStringLiteral("QuilloControl"));
        // From here on the new file goes to the VirtualStore folder while the original stays where
        // it is. No backup exists in this case, so backedUp remains false and a failed write has
        // nothing to put back.
        iniFolder = copy;
    }

    const WriteResult written = setup.writeLines(IniPath(iniFolder), edit.lines);
    if (!written.ok) {
        QString text = "Fehler " + written.reason + kCrLf + "beim Sichern von TOBIT.INI in " + iniFolder;
        // Never leave the InfoCenter without its file; where that fails, the administrator must
        // know where the old file lies.
        if (backedUp) {
            // An empty result means the old file is back in place, and the message then names only
            // the write error. iniFolder is still the folder the backup came from, since it
            // changes only when no backup was made.
            if (const std::optional<QString> reason = PutBackupBack(backup, IniPath(iniFolder)))
                text += kCrLf + kCrLf + "Die bisherige Datei konnte nicht zurückgeholt werden (" + *reason +
                        ")," + kCrLf + "sie liegt als Backup in " + backup;
        }
        ui.tell(text, QStringLiteral("TOBIT.INI"), Icon::Critical);
        return;
    }
    ui.tell("Tobit.INI in " + iniFolder + " wurde erfolgreich erweitert." + kCrLf + kCrLf +
                kStartFromInfoCenter,
            QStringLiteral("Aufruf"), Icon::Information);
}

} // namespace quillo
