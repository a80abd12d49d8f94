// The scanner program: splash, main window, then everything happens in timer events.

#include "MainWindow.h"
#include "ShutdownSignals.h"
#include "SplashWindow.h"

#include "quillo/HeadlessStart.h"
#include "quillo/MessageBoxUi.h"
#include "quillo/QtTranslations.h"
#include "quillo/scanner/StatusCommand.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;

namespace {

// Ended by the daily down time. A service manager restarts the scanner after a crash at once, but
// after this status only once the hour after the down time is over (sysexits' "try again later").
constexpr int kExitAtDownTime = 75;

// QUILLO_EXIT_AFTER_PASSES=n closes the program as SIGTERM does once n passes have ended;
// unset, empty or 0 runs until closed.
int PassesBeforeExit() {
    bool ok = false;
    const int passes = qEnvironmentVariableIntValue("QUILLO_EXIT_AFTER_PASSES", &ok);
    if (qEnvironmentVariableIsSet("QUILLO_EXIT_AFTER_PASSES") &&
        !qEnvironmentVariableIsEmpty("QUILLO_EXIT_AFTER_PASSES") && (!ok || passes < 0)) {
        std::fprintf(stderr,
                     "Quillo: QUILLO_EXIT_AFTER_PASSES must be a whole number of passes, not \"%s\"\n",
                     qgetenv("QUILLO_EXIT_AFTER_PASSES").constData());
        std::exit(2);
    }
    return ok ? passes : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--status") == 0) {
        QCoreApplication app(argc, argv);
        return PrintPassStatus();
    }
    QString problem;
    if (!ShutdownSignals::install(&problem))
        std::fprintf(stderr, "Quillo: %s; SIGTERM and SIGINT end the program without storing the placement\n",
                     qUtf8Printable(problem));
    const int passesBeforeExit = PassesBeforeExit();

    quillo::PrepareHeadlessStart();
    QApplication app(argc, argv);
    quillo::InstallQtTranslations();
    const QString commandLine = QCoreApplication::arguments().mid(1).join(u' ');
    quillo::MessageBoxUi ui(quillo::MessageBoxUi::displayMissing());
    const SystemClock clock;

    SplashWindow splash;
    splash.show();
    QCoreApplication::processEvents();

    MainWindow window(ui, clock, &splash);
    window.load(commandLine);
    if (quillo::MessageBoxUi::displayMissing())
        window.scanner().endIfNoArchive();
    window.show();

    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::requested, &window, &MainWindow::requestShutdown);
    int passesEnded = 0;
    QObject::connect(&window, &MainWindow::passEnded, &window, [&] {
        if (passesBeforeExit > 0 && ++passesEnded == passesBeforeExit)
            QMetaObject::invokeMethod(&window, &MainWindow::requestShutdown, Qt::QueuedConnection);
    });
    const int status = app.exec();
    return window.scanner().endedAtDownTime() ? kExitAtDownTime : status;
}
