/*
 * Takes the edited row through its checks and writes both files. The row is tested for what the
 * control file can hold, then the target directory is made ready, and only after that does the
 * session change. The control file is written before the settings file, and the outcome tells the
 * caller whether the row was refused, the user cancelled, a write failed or everything was saved.
 */
#include "quillo/control/SaveOnOk.h"

#include "quillo/TextPath.h"
#include "quillo/control/TargetDirectory.h"
#include "quillo/control/VersionLine.h"

namespace quillo::control {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The control file is read back field by field with NextPart: an empty field vanishes and moves
// the next ones forward, a ";" splits a field in two, and a character that Windows-1252 lacks
// would come back as "?". A row that cannot come back as written is not written at all.
QString WhyRowCannotBeWritten(const ControlRow& row) {
    // The entries refer to the row's own strings, and their order decides which problem is
    // reported when several fields have one.
    const struct {
        const QString& value;
        const char* label;
    } fields[] = {{row.archive, "Archiv"}, {row.targetDir, "Zielverzeichnis"}, {row.method, "Methode"}};
    for (const auto& f : fields) {
        const QString label = QString::fromLatin1(f.label);
        // A field of nothing but blanks counts as empty.
        if (f.value.trimmed().isEmpty())
            return label == u"Methode" ? QStringLiteral("Bitte eine Methode aus der Liste wählen.")
                                       : QStringLiteral("Das Feld %1 ist leer.").arg(label);
        if (f.value.contains(u';'))
            return QStringLiteral("%1 \"%2\" enthält ein Semikolon. Das Semikolon trennt die Spalten der "
                                  "Steuerdatei; der Eintrag würde beim Lesen zerteilt.")
                .arg(label, f.value);
        int unmappable = 0;
        // The encoded bytes are not used here; the call serves to count what has no place in
        // Windows-1252. "Łódź" is refused for its first and last letters, while "ó" alone would
        // pass.
        EncodeCp1252(f.value, &unmappable);
        if (unmappable > 0)
            return QStringLiteral("%1 \"%2\" enthält Zeichen, die die Steuerdatei (Windows-1252) nicht "
                                  "aufnehmen kann.")
                .arg(label, f.value);
    }
    return {};
}

// The method text may carry more after a colon: of "Name: description" the row keeps "Name".
// NextPart gets a copy, so edited stays as it was.
ControlRow RowFrom(const EditedRow& edited) {
    QString methodText = edited.methodText;
    return ControlRow{edited.archive, edited.targetDir, NextPart(methodText, QStringLiteral(":")),
                      edited.active ? QStringLiteral("1") : QStringLiteral("0")};
}

} // namespace

SaveOutcome SaveOnOk(Ui& ui, ControlSession& session, const EditedRow& edited) {
    const ControlRow row = RowFrom(edited);
    if (const QString why = WhyRowCannotBeWritten(row); !why.isEmpty()) {
        ui.tell(why + kCrLf + kCrLf + QStringLiteral("Es wurde nichts gespeichert."), kValidationTitle,
                Icon::Exclamation);
        return SaveOutcome::Refused;
    }
    // Done before the session is touched, so a refusal or a cancelled question leaves it as it
    // was. EnsureTargetDirectory has already spoken to the user, hence no box here.
    switch (EnsureTargetDirectory(ui, row.targetDir, session.codeFolder)) {
    case TargetReadiness::Ready:
        break;
    case TargetReadiness::Cancelled:
        return SaveOutcome::Cancelled;
    case TargetReadiness::Refused:
        return SaveOutcome::Refused;
    }

    // With three rows the new one becomes number 4, at index 3. The position is kept in the
    // session, so another try after a failed write replaces this row instead of adding a second.
    if (session.currentDefinition == 0) {
        session.definitions.append(ControlRow{});
        session.currentDefinition = static_cast<int>(session.definitions.size());
    }
    session.definitions[session.currentDefinition - 1] = row;

    // The whole list is handed over, the other archives' rows included, which is why the session
    // must hold them all.
    const WriteResult control = WriteControlFile(session.controlFilePath, session.definitions);
    if (!control.ok) {
        ui.tell(
            QStringLiteral("Die Steuerdatei wurde nicht gespeichert:") + kCrLf + control.error + kCrLf +
                kCrLf +
                QStringLiteral("Auch die Einstellungen wurden nicht gespeichert. Das Fenster bleibt offen."),
            ProgramTitle(), Icon::Critical);
        return SaveOutcome::WriteFailed;
    }
    // Reached only once the control file is written, so a failure here leaves the new row saved
    // with the old settings, as the message tells the user.
    const WriteResult settings = WriteSettingsFile(session.settingsFilePath, session.settings);
    if (!settings.ok) {
        ui.tell(QStringLiteral("Die Einstellungen wurden nicht gespeichert:") + kCrLf + settings.error +
                    kCrLf + kCrLf + QStringLiteral("Die Steuerdatei ") + session.controlFilePath +
                    QStringLiteral(" ist bereits gespeichert. Das Fenster bleibt offen."),
                ProgramTitle(), Icon::Critical);
        return SaveOutcome::WriteFailed;
    }
    return SaveOutcome::Saved;
}

} // namespace quillo::control
