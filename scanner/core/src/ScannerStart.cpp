#include "quillo/scanner/Scanner.h"

#include "quillo/CodeFolder.h"
#include "quillo/David.h"
#include "quillo/TextPath.h"
#include "quillo/scanner/DebugFolder.h"
#include "quillo/scanner/ProgramName.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

namespace {

bool IsDebugMode(const QString& commandLine) {
    return commandLine.compare(u"DEBUG", Qt::CaseInsensitive) == 0;
}

QString ProgramVersionText() {
    return u"%1 %2.%3-%4"_s.arg(kProgramName)
        .arg(QUILLO_VERSION_MAJOR)
        .arg(QUILLO_VERSION_MINOR)
        .arg(QUILLO_VERSION_PATCH);
}

} // namespace

void Scanner::start(const QString& commandLine) {
    view_.restorePlacement();
    const bool debugMode = IsDebugMode(commandLine);
    QString rootPath;
    try {
        const david::DvISEApi api = david::DvISEApi::Create();
        if (api.ServerMajorVersion() < 8) {
            ui_.tell(u"Ihr David Server hat Version "_s + QString::fromStdString(api.ServerVersionText()) +
                         u" - Quillo setzt David V8 oder neuer voraus."_s,
                     kProgramName, Icon::Critical);
            ui_.end();
        }
        const david::DavidConnection connection = api.Logon();
        rootPath = QString::fromStdString(connection.ArchiveRootPath());
        view_.setVersionText(ProgramVersionText() + u' ' + QString::fromStdString(api.ServerVersionText()) +
                             u' ' + rootPath);
    } catch (const std::exception& error) {
        ui_.tell(u"Anmeldung bei David nicht möglich!\r\rIst das David InfoCenter gestartet?"_s,
                 u"Quillo Logon fehlgeschlagen"_s, Icon::Critical);
        // The message is worded for the InfoCenter; the journal gets the store's own reason.
        report(u"Anmeldung bei David: "_s + QString::fromUtf8(error.what()).simplified());
        ui_.end();
    }

    codeFolder_ = debugMode ? DebugCodeFolder() : CodeFolderFor(rootPath);
    if (FileOrFolderExist(codeFolder_) != 1) {
        ui_.tell(u"Das Verzeichnis "_s + codeFolder_ +
                     u" existiert noch nicht.\rDort wird die Steuerdatei Quillo.CSV erwartet!\r\r"
                     u"Bitte zuerst QuilloControl.EXE starten"_s,
                 u"Quillo Pfad"_s, Icon::Critical);
        // Not set up yet, as a missing control file: a service manager must not restart it.
        ui_.endWithStatus(kExitNotSetUp);
    }

    handOvers_ = std::make_unique<HandOverRecord>(std::filesystem::path(codeFolder_.toStdString()) /
                                                  HandOverRecord::FileName);

    if (debugMode)
        pluginLoader_.LoadDebugPlugin();
    else
        pluginLoader_.LoadPlugins(codeFolder_);

    settings_.scanIntervalTicks = 10;
    controlFilePath_ = ControlFilePathIn(codeFolder_);
    settingsFilePath_ = SettingsFilePathIn(codeFolder_);
    // Shown before the files are read, so that a problem they report stands in the message panel
    // until the first tick instead of being replaced at once.
    view_.setStatusMessage(FirstCountdownText());
    loadDefinitions();
    loadSettings();

    started_ = true;
    view_.startTimers();
}

} // namespace quillo::scanner
