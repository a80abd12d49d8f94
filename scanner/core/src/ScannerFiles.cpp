/*
 * Loads the control file and the settings file and reloads them between passes when their stamps
 * change. A control file that cannot be used ends the program at startup, but once started_ is set
 * the rows read last stay in force. Reading the definitions also resolves each row's plugin,
 * checks the target directories of active rows and refreshes the rows in the view.
 */
#include "quillo/scanner/Scanner.h"

#include "quillo/Regional.h"
#include "quillo/TextPath.h"
#include "quillo/scanner/DoneCounter.h"

#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

namespace {

QString MissingControlFileText(const QString& path) {
    return u"In der Datei "_s + path +
           u" werden die Definitionen erwartet,\rdie Quillo zyklisch abarbeiten soll. Diese Datei kann mit "
           u"QuilloControl.EXE\raus dem David Infocenter heraus generiert und erweitert werden"_s;
}

QString TargetDirectoryQuestion(const QString& directory) {
    return u"Ziel-Verzeichnis\r\n"_s + directory +
           u"\r\nexistiert nicht (mehr)!\r\nSoll es angelegt werden?"_s;
}

} // namespace

void Scanner::loadDefinitions() {
    if (FileOrFolderExist(controlFilePath_) != 2) {
        // Once running, a vanished file must not stop the unattended scanner: the rows read last
        // stay, and the file is read again when it is back.
        if (started_) {
            report(controlFilePath_ + u" fehlt - die bisherigen Definitionen gelten weiter"_s);
            // An empty stamp equals that of a file still missing, so the loss is reported once and
            // not at every pass; the returning file then differs and is read.
            controlFileStamp_.reset();
            return;
        }
        ui_.tell(MissingControlFileText(controlFilePath_), controlFilePath_, Icon::Critical);
        endNotSetUp(u" is missing"_s);
    }
    // Taken before reading: a change made while the file is read shows at the next pass.
    const std::optional<FileStamp> stamp = StampOf(controlFilePath_);
    QString error;
    const std::optional<QList<ControlRow>> rows = ReadControlFile(controlFilePath_, &error);
    if (!rows) {
        if (started_) {
            // The old stamp is kept, so a changed file that could not be read is tried again at
            // the next pass.
            report(error + u" - die bisherigen Definitionen gelten weiter"_s);
            return;
        }
        ui_.tell(u"Die Steuerdatei kann nicht gelesen werden:\r"_s + error, controlFilePath_, Icon::Critical);
        // The code below relies on this call not returning, because rows is empty here and is
        // dereferenced next.
        ui_.end();
    }
    // The old rows are dropped only after a successful read, so a failed one cannot leave the list
    // empty.
    definitions_.clear();
    for (const ControlRow& row : *rows)
        definitions_.append({row, pluginLoader_.FindOrLoadPlugin(codeFolder_, row.method)});
    controlFileStamp_ = stamp;
    verifyTargetDirectories();
    showDefinitions();
}

// A service manager must not restart a scanner that has nothing to do until someone sets it up.
void Scanner::endNotSetUp(const QString& why) {
    QTextStream(stderr) << "Quillo: " << controlFilePath_ << why
                        << ": nothing to scan; set an archive up with QuilloControl ARCHIVE_FOLDER --method NAME "
                           "--target DIR --active 1"
                        << Qt::endl;
    ui_.endWithStatus(kExitNotSetUp);
}

void Scanner::endIfNoArchive() {
    // Inactive rows count as well: only a list without a single row ends the program.
    if (definitions_.isEmpty())
        endNotSetUp(u" holds no archive"_s);
}

void Scanner::verifyTargetDirectories() {
    for (const Definition& definition : std::as_const(definitions_)) {
        if (!definition.row.isActive())
            continue;
        const QString& directory = definition.row.targetDir;
        // The check is repeated after each attempt to create the directory, so a failed creation
        // leads to the same question again. Leaving the loop takes an existing directory or an
        // answer other than OK, which ends the program.
        while (FileOrFolderExist(directory) != 1) {
            if (ui_.ask(TargetDirectoryQuestion(directory), u"Quillo Validation"_s, Icon::None,
                        Buttons::OkCancel) != Answer::Ok)
                ui_.end();
            MkDirPath(directory);
        }
    }
}

void Scanner::showDefinitions() {
    QList<DefinitionRowView> rows;
    for (const Definition& definition : std::as_const(definitions_)) {
        QString problem;
        const std::optional<qint32> done = ReadDoneCounter(definition.row.archive, &problem);
        // An unreadable counter does not hide its row: the problem is reported and the count
        // appears as "?".
        if (!done)
            report(problem);
        rows.append({definition.row.archive, definition.row.targetDir, definition.row.method,
                     pluginTable_[definition.pluginEntry].Version, done ? QString::number(*done) : u"?"_s,
                     definition.row.isActive()});
    }
    view_.showDefinitions(rows);
}

void Scanner::loadSettings() {
    // The interval outlives the reset to defaults, so a missing or unreadable settings file leaves
    // the current pace as it is. start() sets it before the first load for this reason.
    const qint16 previousTicks = settings_.scanIntervalTicks;
    settings_ = QuilloSettings{};
    settings_.scanIntervalTicks = previousTicks;
    // Cleared first, so that a file which exists but cannot be read has no matching stamp and is
    // tried again at the next pass.
    settingsFileStamp_.reset();
    if (FileOrFolderExist(settingsFilePath_) == 2) {
        const std::optional<FileStamp> stamp = StampOf(settingsFilePath_);
        QString error;
        if (const std::optional<SettingsRead> read =
                ReadSettingsFile(settingsFilePath_, previousTicks, &error)) {
            settings_ = read->settings;
            settingsFileStamp_ = stamp;
            for (const QString& problem : read->problems)
                report(settingsFilePath_ + u": "_s + problem);
        } else {
            report(error + u" - es gelten die Standardeinstellungen"_s);
        }
    }
    // A tick is 6 seconds, so ten of them make a minute: 15 ticks are shown as 1.5.
    view_.showInterval(RegionalNumberText(settings_.scanIntervalTicks / 10.0));
}

void Scanner::reloadChangedFiles() {
    const std::optional<FileStamp> settingsStamp = StampOf(settingsFilePath_);
    if (settingsStamp != settingsFileStamp_) {
        if (!settingsStamp)
            report(settingsFilePath_ + u" fehlt - es gelten die Standardeinstellungen"_s);
        loadSettings();
    }
    // Compared after the settings are handled; a missing file has an empty stamp, which counts as
    // a change if the file was there before.
    if (StampOf(controlFilePath_) != controlFileStamp_)
        loadDefinitions();
}

} // namespace quillo::scanner
