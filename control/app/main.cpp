// QuilloControl: started with an archive's folder, edits that archive's row of the control file and
// the settings of all archives, in its form or from options; started otherwise, installs its entry
// in the InfoCenter's menu.

#include "RunWithoutForm.h"

#include "quillo/HeadlessStart.h"
#include "quillo/InstallMenuEntry.h"
#include "quillo/MessageBoxUi.h"
#include "quillo/QtTranslations.h"
#include "quillo/control/ControlStartup.h"
#include "quillo/control/FrmQuilloControl.h"
#include "quillo/control/VersionLine.h"

#include "StoreLocation.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace quillo;
using namespace quillo::control;

namespace {

// Nothing was saved because the form cannot be shown: a script must not take that as done.
constexpr int kExitNothingSaved = 3;

// No store, or root on another user's: the store's own logon would fail the same way. The logon
// message names why and what to run.
bool StoreReady(Ui& ui, int argc, char** argv) {
    const auto problem = mailstore::StoreStartProblem(mailstore::ShellCommandLine(argc, argv));
    if (problem)
        ui.tell(LogonFailedText(QString::fromStdString(*problem)), kLogonFailedTitle, Icon::Critical);
    return !problem;
}

int RunForm(MessageBoxUi& ui, const QString& commandLine) {
    ControlStartup startup(ui);
    const StartupInputs inputs{commandLine, QCoreApplication::applicationDirPath(),
                               [](Ui& menuUi) { InstallMenuEntry(menuUi, MenuInstallSetup::current()); }};
    if (!startup.run(inputs))
        return 0;

    if (MessageBoxUi::displayMissing()) {
        ui.tell(QStringLiteral("Ohne Bildschirm kann das Einstellungsfenster nicht gezeigt werden; es wurde "
                               "nichts gespeichert.\r\nOhne Bildschirm: QuilloControl ORDNER --method NAME "
                               "--target ZIEL --active 1 (siehe --help)"),
                ProgramTitle(), Icon::Information);
        return kExitNothingSaved;
    }
    QString error;
    std::unique_ptr<FrmQuilloControl> form(
        FrmQuilloControl::create(startup.session(), startup.plugins(), ui, FormSeams{}, &error));
    if (!form) {
        ui.tell(QStringLiteral("Das Steuerelement für \"Quillo aktiv\" kann nicht erzeugt werden:\r\n") +
                    error,
                ProgramTitle(), Icon::Critical);
        return 1;
    }
    form->fill();
    form->show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    PrepareHeadlessStart();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.error.isEmpty()) {
        std::fprintf(stderr, "QuilloControl: %s (see QuilloControl --help)\n", qUtf8Printable(parsed.error));
        return 2;
    }
    if (parsed.mode == CommandMode::Help) {
        std::fputs(qUtf8Printable(CommandLineHelp()), stdout);
        return 0;
    }
    if (parsed.mode == CommandMode::Version) {
        const VersionRecord& version = ControlVersion();
        std::printf("QuilloControl %d.%d-%d (Quillo %s)\n", version.major, version.minor, version.revision,
                    QUILLO_VERSION);
        return 0;
    }
    if (parsed.mode != CommandMode::Form) {
        QCoreApplication app(argc, argv);
        MessageBoxUi ui(true);
        if (!StoreReady(ui, argc, argv))
            return mailstore::kExitConfig;
        return RunWithoutForm(parsed);
    }

    QApplication app(argc, argv);
    InstallQtTranslations();
    // One fixed style on every desktop, so that the buttons' and frames' colours show.
    QApplication::setStyle(QStringLiteral("Fusion"));
    MessageBoxUi ui(MessageBoxUi::displayMissing());
    if (!StoreReady(ui, argc, argv))
        return mailstore::kExitConfig;
    return RunForm(ui, parsed.archiveFolder);
}
