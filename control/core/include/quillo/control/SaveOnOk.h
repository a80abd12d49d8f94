#pragma once

#include "quillo/Ui.h"
#include "quillo/control/ControlSession.h"

namespace quillo::control {

// The edited archive's fields as the form shows them.
struct EditedRow {
    QString archive;    // display name
    QString methodText; // "name" or "name: description"
    QString targetDir;
    bool active = false;
};

enum class SaveOutcome {
    Saved,       // both files written; the program may end
    Refused,     // a field cannot be written so that it reads back, or the target directory cannot
                 // take files (told why); nothing written
    Cancelled,   // the target directory was not created; nothing written
    WriteFailed, // reported; the form stays open so nothing entered is lost
};

inline const QString kValidationTitle = QStringLiteral("QuilloControl Validation");

// Checks the row, makes sure the target directory can take files (see EnsureTargetDirectory), puts the row
// into the session (a new last row for an archive that had none) and writes both files anew.
SaveOutcome SaveOnOk(Ui& ui, ControlSession& session, const EditedRow& edited);

} // namespace quillo::control
