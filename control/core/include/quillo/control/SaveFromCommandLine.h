#pragma once

#include "quillo/Ui.h"
#include "quillo/control/CommandLine.h"
#include "quillo/control/ControlSession.h"
#include "quillo/control/SaveOnOk.h"

namespace quillo::control {

// The form's OK without the form: the request is laid over the archive's saved row and the common
// settings, then checked and saved by SaveOnOk. A method that is not among the plug-ins of the code
// folder is refused as well, since the form offers only those.
SaveOutcome SaveFromCommandLine(Ui& ui, ControlSession& session, const PluginCatalog& plugins,
                                const SettingsRequest& request);

// The archive's row and the common settings, one "name: value" line each.
QString DescribeSettings(const ControlSession& session);

} // namespace quillo::control
