// The scanner program: splash, main window, then everything happens in timer events.

#include "MainWindow.h"
#include "ShutdownSignals.h"
#include "SplashWindow.h"

#include "quillo/MessageBoxUi.h"

#include <QApplication>

#include <cstdio>

using namespace quillo::scanner;
using namespace quillo::scanner::gui;

namespace {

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

// A service started without any display still runs, on the offscreen platform, instead of Qt
// aborting for want of a window system.
void ChooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QtMessageHandler g_defaultHandler = nullptr;

// Without a window system the offscreen platform notes every window feature it lacks; an
// unattended log has no use for them.
void DropOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (!message.startsWith(QLatin1String("This plugin does not support")))
        g_defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    QString problem;
    if (!ShutdownSignals::install(&problem))
        std::fprintf(stderr, "Quillo: %s; SIGTERM and SIGINT end the program without storing the placement\n",
                     qUtf8Printable(problem));
    const int passesBeforeExit = PassesBeforeExit();

    ChooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const QString commandLine = QCoreApplication::arguments().mid(1).join(u' ');
    const bool headless = quillo::MessageBoxUi::displayMissing();
    if (headless)
        g_defaultHandler = qInstallMessageHandler(DropOffscreenNotes);
    quillo::MessageBoxUi ui(headless);
    const SystemClock clock;

    SplashWindow splash;
    splash.show();
    QCoreApplication::processEvents();

    MainWindow window(ui, clock, &splash);
    window.load(commandLine);
    window.show();

    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::requested, &window, &MainWindow::requestShutdown);
    int passesEnded = 0;
    QObject::connect(&window, &MainWindow::passEnded, &window, [&] {
        if (passesBeforeExit > 0 && ++passesEnded == passesBeforeExit)
            QMetaObject::invokeMethod(&window, &MainWindow::requestShutdown, Qt::QueuedConnection);
    });
    return app.exec();
}
