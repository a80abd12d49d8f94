// QuilloControl: started with an archive's folder, edits that archive's row of the control file and
// the settings of all archives; started otherwise, installs its entry in the InfoCenter's menu.

#include "quillo/HeadlessStart.h"
#include "quillo/InstallMenuEntry.h"
#include "quillo/MessageBoxUi.h"
#include "quillo/QtTranslations.h"
#include "quillo/control/ControlStartup.h"
#include "quillo/control/FrmQuilloControl.h"
#include "quillo/control/VersionLine.h"

#include <QApplication>
#include <QStringList>

#include <memory>

using namespace quillo;
using namespace quillo::control;

int main(int argc, char** argv) {
    PrepareHeadlessStart();
    QApplication app(argc, argv);
    InstallQtTranslations();
    // One fixed style on every desktop, so that the buttons' and frames' colours show.
    QApplication::setStyle(QStringLiteral("Fusion"));
    MessageBoxUi ui(MessageBoxUi::displayMissing());

    // The shell has split the command line; an unquoted folder with blanks comes back whole.
    const QString commandLine = QCoreApplication::arguments().mid(1).join(QLatin1Char(' '));
    ControlStartup startup(ui);
    const StartupInputs inputs{commandLine, QCoreApplication::applicationDirPath(),
                               [](Ui& menuUi) { InstallMenuEntry(menuUi, MenuInstallSetup::current()); }};
    if (!startup.run(inputs))
        return 0;

    if (MessageBoxUi::displayMissing()) {
        ui.tell(QStringLiteral("Ohne Bildschirm kann das Einstellungsfenster nicht gezeigt werden; es wurde "
                               "nichts gespeichert."),
                ProgramTitle(), Icon::Information);
        return 0;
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
    return app.exec();
}
