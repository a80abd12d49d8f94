/*
 * Prepares the session the settings are edited in: it logs on to the server, finds or makes the
 * code folder, loads the plug-ins, and reads the control file, the archive and the settings. run
 * and updatePlugins both begin with openCodeFolder, which sets the paths in session_ that the
 * later steps read. A step that cannot go on reports through fail, which ends the program by way
 * of the Ui.
 */
#include "quillo/control/ControlStartup.h"

#include "quillo/CodeFolder.h"
#include "quillo/TextPath.h"
#include "quillo/control/DeployPlugins.h"
#include "quillo/control/StartupSettings.h"
#include "quillo/control/UpdatePlugins.h"
#include "quillo/control/VersionLine.h"

#include <QDir>

namespace quillo::control {

namespace {

const QString kPathTitle = QStringLiteral("Quillo Pfad");

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

QString LogonFailedText(const QString& reason) {
    return QStringLiteral("Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?\r\r") +
           reason;
}

ControlStartup::ControlStartup(Ui& ui) : ui_(ui) {}

// Callers count on end() not coming back: readControlFile, for one, dereferences its rows right
// after the call that reports them missing. An empty title stands for ProgramTitle().
void ControlStartup::fail(const QString& text, const QString& title) {
    ui_.tell(text, title.isEmpty() ? ProgramTitle() : title, Icon::Critical);
    ui_.end();
}

// The logon comes first because the archive root, from which the code folder is derived, is asked
// of the connection.
void ControlStartup::openCodeFolder() {
    logOn();
    std::string root;
    try {
        root = connection_.ArchiveRootPath();
    } catch (const david::DavidError& e) {
        fail(QStringLiteral("Der Archivpfad von David ist nicht lesbar: ") + FromUtf8(e.description));
    }
    ensureCodeFolder(FromUtf8(root));
}

// Needs no archive and reads neither the control file nor the settings; the code folder is enough.
bool ControlStartup::updatePlugins(const StartupInputs& inputs) {
    openCodeFolder();
    return UpdatePlugins(ui_, inputs.programFolder, session_.codeFolder);
}

bool ControlStartup::run(const StartupInputs& inputs) {
    openCodeFolder();
    // Deploying comes before loading, so that plug-ins copied just now are already in the table at
    // this start.
    DeployPlugins(ui_, inputs.programFolder, session_.codeFolder);
    plugins_.load(session_.codeFolder, ui_);
    // The rows must be there before chooseArchive, which searches them for the archive's own.
    readControlFile();

    if (FileOrFolderExist(inputs.commandLine) != static_cast<int>(PathKind::Folder)) {
        // Started without an archive, as by a double-click: the program's other job.
        inputs.installMenuEntry(ui_);
        // False means that no archive was chosen and session_.settings was not read, so there is
        // nothing to edit.
        return false;
    }
    chooseArchive(inputs.commandLine);
    session_.settings = ReadStartupSettings(ui_, session_.settingsFilePath);
    return true;
}

void ControlStartup::logOn() {
    try {
        david_ = david::DvISEApi::Create();
        const std::int32_t major = david_.ServerMajorVersion();
        const std::int32_t minor = david_.ServerMinorVersion();
        // Checked before the logon, so a server of version 7 gets the message about its version
        // instead of a logon error.
        if (major < 8)
            fail(QStringLiteral("Ihr David Server hat Version %1.%2 - Quillo setzt David V8 voraus.")
                     .arg(major)
                     .arg(minor));
        connection_ = david_.Logon();
    } catch (const david::DavidError& e) {
        fail(LogonFailedText(FromUtf8(e.description)), kLogonFailedTitle);
    }
}

void ControlStartup::ensureCodeFolder(const QString& archiveRootPath) {
    // The paths are set before the folder is known to exist, since the question and the error
    // below name it.
    session_.codeFolder = CodeFolderFor(archiveRootPath);
    session_.controlFilePath = ControlFilePathIn(session_.codeFolder);
    session_.settingsFilePath = SettingsFilePathIn(session_.codeFolder);
    const QString& folder = session_.codeFolder;
    // A folder that already exists is taken as it is; its permissions are changed only when it was
    // made here.
    if (FileOrFolderExist(folder) == static_cast<int>(PathKind::Folder))
        return;
    const Answer answer = ui_.ask(QStringLiteral("Das Verzeichnis ") + folder +
                                      QStringLiteral(" existiert noch nicht.\r\nDort wird die Steuerdatei "
                                                     "Quillo.CSV erwartet!\r\n\r\nSoll das Verzeichnis "
                                                     "angelegt werden?"),
                                  kPathTitle, Icon::Question, Buttons::YesNo);
    // Any answer but Yes ends the program, because the steps after this need the folder.
    if (answer != Answer::Yes)
        ui_.end();
    MkDirPath(folder);
    // Success is judged by looking again, not by what MkDirPath returns.
    if (FileOrFolderExist(folder) != static_cast<int>(PathKind::Folder))
        fail(QStringLiteral("Anlegen von ") + folder + QStringLiteral(" ist fehlgeschlagen"), kPathTitle);
    // The programs load plug-ins only from a folder that no one else can write, whatever the umask.
    RemoveSharedWrite(folder);
}

void ControlStartup::readControlFile() {
    session_.definitions.clear();
    // A missing file is a normal first start and leaves the list empty, whereas a file that exists
    // but cannot be read ends the program below.
    if (FileOrFolderExist(session_.controlFilePath) != static_cast<int>(PathKind::File))
        return; // no rows yet
    QString error;
    const auto rows = ReadControlFile(session_.controlFilePath, &error);
    // Going on without its rows would let OK overwrite every other archive's row.
    if (!rows)
        fail(QStringLiteral("Die Steuerdatei kann nicht gelesen werden:\r\n") + error);
    session_.definitions = *rows;
}

void ControlStartup::chooseArchive(const QString& commandLine) {
    session_.realName = commandLine;
    const QString archivePath = commandLine + QDir::separator();
    try {
        const david::DavidArchive archive = connection_.OpenArchiveByPath(archivePath.toStdString());
        // A folder can open without an error and still have no archive id; it is then refused like
        // any other folder.
        if (archive.ArchiveId().empty())
            fail(QStringLiteral("Der Ordner ") + commandLine + QStringLiteral(" ist kein David-Archiv."));
        session_.showName = FromUtf8(archive.ArchiveName());
    } catch (const david::DavidError& e) {
        fail(QStringLiteral("Der Ordner ") + commandLine +
             QStringLiteral(" kann nicht als David-Archiv geöffnet werden:\r\n") + FromUtf8(e.description));
    }
    // Position of the archive's row counted from 1, with 0 for no row yet: a match at index 2
    // gives 3. Names are compared without regard to case, and of several matching rows the first
    // one counts.
    session_.currentDefinition = 0;
    for (qsizetype i = 0; i < session_.definitions.size(); ++i) {
        if (session_.definitions[i].archive.compare(session_.showName, Qt::CaseInsensitive) == 0) {
            session_.currentDefinition = static_cast<int>(i + 1);
            break;
        }
    }
}

} // namespace quillo::control
