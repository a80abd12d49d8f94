#pragma once

#include "quillo/Ui.h"

#include <QString>

namespace quillo::control {

enum class TargetReadiness {
    Ready,     // an existing folder the user may write into
    Cancelled, // missing, and the user chose not to create it
    Refused,   // told why; nothing may be saved
};

// Makes sure a target directory can take the plug-in's files before a row naming it is saved:
// refuses a relative path, the code folder (or a folder inside it or on the way to it), a file and
// a folder the user cannot write, each with the reason; offers a missing one for creation, and
// again with the reason for as long as creating it fails, until it exists or the user cancels.
// The form's OK and the command line both come here.
TargetReadiness EnsureTargetDirectory(Ui& ui, const QString& dir, const QString& codeFolder);

} // namespace quillo::control
