// The scanner program: splash, main window, then everything happens in timer events.

#include "CommandLine.h"
#include "MainWindow.h"
#include "ShutdownSignals.h"
#include "SplashWindow.h"

#include "quillo/HeadlessStart.h"
#include "quillo/MessageBoxUi.h"
#include "quillo/QtTranslations.h"
#include "quillo/scanner/StatusCommand.h"

#include "StoreLocation.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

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

// QUILLO_LOGON_RETRY_SECONDS=n waits n seconds between logons while the store's server cannot be
// reached at start; unset or empty waits the default.
std::chrono::seconds LogonRetry() {
    if (qEnvironmentVariableIsEmpty("QUILLO_LOGON_RETRY_SECONDS"))
        return kDefaultLogonRetry;
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUILLO_LOGON_RETRY_SECONDS", &ok);
    if (!ok || seconds < 1) {
        std::fprintf(
            stderr,
            "Quillo: QUILLO_LOGON_RETRY_SECONDS must be a whole number of seconds from 1, not \"%s\"\n",
            qgetenv("QUILLO_LOGON_RETRY_SECONDS").constData());
        std::exit(2);
    }
    return std::chrono::seconds(seconds);
}

// Why the store cannot be opened at all (none, or root on another user's), as one line, or empty.
QString StoreProblem(int argc, char** argv) {
    const auto problem =
        quillo::mailstore::StoreStartProblem(quillo::mailstore::ShellCommandLine(argc, argv));
    return problem ? QString::fromStdString(*problem) : QString();
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ScannerCommand command = ParseScannerCommand(arguments);
    if (const QString warning = IgnoredArgumentsLine(command); !warning.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(warning));
    switch (command.mode) {
    case ScannerCommand::Mode::Help:
        std::fputs(qUtf8Printable(ScannerHelp()), stdout);
        return 0;
    case ScannerCommand::Mode::Version:
        std::printf("Quillo %d.%d-%d\n", QUILLO_VERSION_MAJOR, QUILLO_VERSION_MINOR, QUILLO_VERSION_PATCH);
        return 0;
    case ScannerCommand::Mode::Status: {
        if (const QString storeProblem = StoreProblem(argc, argv); !storeProblem.isEmpty()) {
            std::fprintf(stderr, "Quillo: %s\n", qUtf8Printable(storeProblem));
            return quillo::mailstore::kExitConfig;
        }
        QCoreApplication app(argc, argv);
        return PrintPassStatus();
    }
    case ScannerCommand::Mode::Scan:
        break;
    }
    QString problem;
    if (!ShutdownSignals::install(&problem))
        std::fprintf(stderr, "Quillo: %s; SIGTERM and SIGINT end the program without storing the placement\n",
                     qUtf8Printable(problem));
    const int passesBeforeExit = PassesBeforeExit();
    const std::chrono::seconds logonRetry = LogonRetry();

    quillo::PrepareHeadlessStart();
    QApplication app(argc, argv);
    quillo::InstallQtTranslations();
    quillo::MessageBoxUi ui(quillo::MessageBoxUi::displayMissing());
    // The store's own logon would fail the same way; the box names why and what to run.
    if (const QString storeProblem = StoreProblem(argc, argv); !storeProblem.isEmpty()) {
        ui.tell(LogonFailedText(storeProblem), kLogonFailedTitle, quillo::Icon::Critical);
        return quillo::mailstore::kExitConfig;
    }
    const SystemClock clock;

    SplashWindow splash;
    splash.show();
    QCoreApplication::processEvents();

    MainWindow window(ui, clock, &splash);
    window.scanner().setLogonRetry(logonRetry);
    window.load(command.commandLine);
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
