/*
 * Saves settings given as options by the same path as the form's OK, and prints the current ones
 * as text. The request is laid over the saved row and the session's settings, so options left out
 * keep their value, and SaveOnOk then does the checks and the writing. Both functions find the
 * archive's row through SavedRow.
 */
#include "quillo/control/SaveFromCommandLine.h"

namespace quillo::control {

namespace {

// Null when the archive has no row. The pointer leads into session.definitions and is good only
// until that list changes, so it is not used after SaveOnOk.
const ControlRow* SavedRow(const ControlSession& session) {
    return session.currentDefinition > 0 ? &session.definitions.at(session.currentDefinition - 1) : nullptr;
}

// The plug-in's own spelling, or nothing when the code folder has no such plug-in.
QString KnownMethod(const PluginCatalog& plugins, const QString& name) {
    for (const PluginListing& listing : plugins.list())
        if (listing.name.compare(name, Qt::CaseInsensitive) == 0)
            return listing.name;
    return {};
}

} // namespace

SaveOutcome SaveFromCommandLine(Ui& ui, ControlSession& session, const PluginCatalog& plugins,
                                const SettingsRequest& request) {
    const ControlRow* saved = SavedRow(session);
    // A new archive starts with empty method and target and inactive; unless the request fills
    // both texts, SaveOnOk refuses the row.
    EditedRow edited{session.showName, saved ? saved->method : QString(), saved ? saved->targetDir : QString(),
                     saved && saved->isActive()};
    if (request.method && !request.method->isEmpty()) {
        // The name is matched without regard to case but saved in the plug-in's spelling. The form
        // offers a list to choose from, while a typed name has to be looked up here.
        const QString known = KnownMethod(plugins, *request.method);
        if (known.isEmpty()) {
            QStringList names;
            for (const PluginListing& listing : plugins.list())
                names << listing.name;
            ui.tell(QStringLiteral("Die Methode \"%1\" gibt es im Code-Ordner %2 nicht. Vorhanden: %3\r\n\r\n"
                                   "Es wurde nichts gespeichert.")
                        .arg(*request.method, session.codeFolder,
                             names.isEmpty() ? QStringLiteral("keine") : names.join(QStringLiteral(", "))),
                    kValidationTitle, Icon::Exclamation);
            return SaveOutcome::Refused;
        }
        edited.methodText = known;
    } else if (request.method) {
        edited.methodText.clear(); // refused by the form's own check
    }
    if (request.targetDir)
        edited.targetDir = *request.targetDir;
    if (request.active)
        edited.active = *request.active;

    // SaveOnOk changes the session only once the row passed its checks; the settings are put back
    // so that a refusal leaves the session as read.
    const QuilloSettings before = session.settings;
    // Both sides count tenths of a minute, so --interval 1.5 arrives as 15 and is stored as 15.
    if (request.intervalTenths)
        session.settings.scanIntervalTicks = *request.intervalTenths;
    // Giving a time also switches the shut-down on; otherwise the new time would be saved without
    // effect.
    if (request.downTime) {
        session.settings.downTime.time = *request.downTime;
        session.settings.doDownAtDownTime = 1;
    }
    // Clears the switch alone and keeps the saved time.
    if (request.noDownTime)
        session.settings.doDownAtDownTime = 0;
    const SaveOutcome outcome = SaveOnOk(ui, session, edited);
    // This covers a cancelled question and a failed write too. It puts back the settings, not the
    // row that SaveOnOk may already have placed in session.definitions.
    if (outcome != SaveOutcome::Saved)
        session.settings = before;
    return outcome;
}

// Shows the session as read and changes nothing. Without a row, method and target are blank,
// active is 0 and a closing line says so; the interval 15 prints as "1.5 min".
QString DescribeSettings(const ControlSession& session) {
    const ControlRow* saved = SavedRow(session);
    const QuilloSettings& s = session.settings;
    QString text;
    auto line = [&](const char* name, const QString& value) {
        text += QLatin1String(name) + QLatin1String(": ") + value + u'\n';
    };
    line("archive", session.showName);
    line("folder", session.realName);
    line("method", saved ? saved->method : QString());
    line("target", saved ? saved->targetDir : QString());
    line("active", saved && saved->isActive() ? QStringLiteral("1") : QStringLiteral("0"));
    line("interval", QString::number(s.scanIntervalTicks / 10.0) + QStringLiteral(" min"));
    line("down-time", s.doDownAtDownTime != 0 ? s.downTime.time.toString(QStringLiteral("HH:mm"))
                                              : QStringLiteral("off"));
    line("code folder", session.codeFolder);
    if (!saved)
        text += QStringLiteral("(the control file has no row for this archive yet)\n");
    return text;
}

} // namespace quillo::control
