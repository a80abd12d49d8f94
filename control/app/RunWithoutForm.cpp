/*
 * Carries out a parsed command line through the same start-up the form uses, and turns the outcome
 * into an exit status. The folder check comes first, then start-up fills the session that saving
 * and printing work on. Updating plug-ins needs no archive and leaves before that session is read.
 */
#include "RunWithoutForm.h"

#include "quillo/MessageBoxUi.h"
#include "quillo/TextPath.h"
#include "quillo/control/ControlStartup.h"
#include "quillo/control/SaveFromCommandLine.h"

#include <QCoreApplication>

#include <cstdio>

namespace quillo::control {

int RunWithoutForm(const ParsedCommandLine& parsed) {
    MessageBoxUi ui(true);
    const bool needsArchive = parsed.mode != CommandMode::UpdatePlugins;
    // Start-up takes anything but a folder as the wish to install the menu entry.
    if (needsArchive && FileOrFolderExist(parsed.archiveFolder) != static_cast<int>(PathKind::Folder)) {
        std::fprintf(stderr, "QuilloControl: %s is not a folder; give the archive's folder in the store, "
                             "e.g. \"$DAVID_ROOT/.Eingang\"\n",
                     qUtf8Printable(parsed.archiveFolder));
        return 2;
    }
    ControlStartup startup(ui);
    const StartupInputs inputs{parsed.archiveFolder, QCoreApplication::applicationDirPath(), [](Ui&) {}};
    if (parsed.mode == CommandMode::UpdatePlugins)
        return startup.updatePlugins(inputs) ? 0 : 1;
    if (!startup.run(inputs))
        return 2;

    ControlSession& session = startup.session();
    // A successful save goes on to the printing below, so Save and Show both end with the
    // session's settings on standard output.
    if (parsed.mode == CommandMode::Save &&
        SaveFromCommandLine(ui, session, startup.plugins(), parsed.request) != SaveOutcome::Saved)
        return 1;
    std::fputs(qUtf8Printable(DescribeSettings(session)), stdout);
    return 0;
}

} // namespace quillo::control
