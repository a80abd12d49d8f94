/*
 * Reads the settings for the start and brings the scan interval into the range the form can show.
 * A missing file gives defaults silently, an unreadable one ends the program, and doubtful values
 * are gathered into a single warning.
 */
#include "quillo/control/StartupSettings.h"

#include "quillo/Regional.h"
#include "quillo/TextPath.h"
#include "quillo/control/ScanIntervalSteps.h"
#include "quillo/control/VersionLine.h"

namespace quillo::control {

namespace {

// In tenths of a minute, so 10 is one minute; also passed to ReadSettingsFile as its default.
constexpr qint16 kDefaultTenths = 10;

} // namespace

QuilloSettings ReadStartupSettings(Ui& ui, const QString& settingsFilePath) {
    if (FileOrFolderExist(settingsFilePath) != static_cast<int>(PathKind::File)) {
        QuilloSettings defaults;
        defaults.scanIntervalTicks = kDefaultTenths;
        return defaults;
    }
    QString error;
    std::optional<SettingsRead> read = ReadSettingsFile(settingsFilePath, kDefaultTenths, &error);
    if (!read) {
        ui.tell(QStringLiteral("Die Einstellungsdatei kann nicht gelesen werden:\r\n") + error,
                ProgramTitle(), Icon::Critical);
        // Must not return, since read is empty here and is dereferenced next.
        ui.end();
    }
    QStringList problems = read->problems;
    QuilloSettings& settings = read->settings;
    // Clamping mends only the ends of the range: 900 becomes 600, reported as 90 and 60 minutes,
    // while 12 stays 12 although the form has no such step.
    const int shown = ClampScanInterval(settings.scanIntervalTicks);
    if (shown != settings.scanIntervalTicks) {
        problems << QStringLiteral(
                        "ScanInterval %1 Minuten liegt außerhalb von 0,1 bis 60 Minuten; es gilt %2.")
                        .arg(RegionalNumberText(settings.scanIntervalTicks / 10.0),
                             RegionalNumberText(shown / 10.0));
        settings.scanIntervalTicks = static_cast<qint16>(shown);
    }
    // Nothing is written back here; the file keeps its old values until the user saves.
    if (!problems.isEmpty())
        ui.tell(QStringLiteral("In ") + settingsFilePath +
                    QStringLiteral(" stehen Werte, die so nicht übernommen werden können:\r\n\r\n") +
                    problems.join(QStringLiteral("\r\n")) +
                    QStringLiteral("\r\n\r\nMit OK werden die angezeigten Werte gespeichert."),
                ProgramTitle(), Icon::Exclamation);
    return settings;
}

} // namespace quillo::control
