// Draws the pictures of the documentation from the real windows as a German desktop shows them:
// on a private X display (Xvfb) with the openbox window manager, frames included, each window in
// a state an administrator meets: the scanner's main window in the middle of a pass, its splash
// window and version list, and the settings form for one archive.
// Usage: quillo_screenshots OUT_DIR (writes quillo-main.png, quillo-splash.png,
// quillo-versions.png and quillocontrol.png there). Needs Xvfb and openbox, not a display.

#include "MainWindow.h"
#include "PrivateDisplay.h"
#include "SplashWindow.h"
#include "VersionsListWindow.h"

#include "quillo/HeadlessStart.h"
#include "quillo/MessageBoxUi.h"
#include "quillo/QtTranslations.h"
#include "quillo/control/FrmQuilloControl.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

using namespace quillo;

namespace {

// The same moment in every picture, so that regenerating changes nothing that was not changed.
class FixedClock final : public scanner::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 12, 16), QTime(9, 41, 12)); }
};

class SamplePlugins final : public control::PluginCatalog {
public:
    QList<control::PluginListing> list() const override {
        return {{QStringLiteral("FILEDROP"), QStringLiteral("Anhänge im Zielverzeichnis ablegen")}};
    }
};

constexpr int kAppearTimeoutMs = 5000;

// Shows the window and waits, bounded, until it stands: exposed and, unless it has no frame,
// framed by the window manager. Its picture is taken from the screen, frame included.
bool Save(QWidget& window, const QDir& folder, const char* name) {
    window.show();
    const bool framed = !window.windowFlags().testFlag(Qt::FramelessWindowHint);
    const bool stands =
        QTest::qWaitForWindowExposed(&window, kAppearTimeoutMs) &&
        QTest::qWaitFor([&] { return !framed || window.frameGeometry() != window.geometry(); },
                        kAppearTimeoutMs);
    if (!stands) {
        std::fprintf(stderr, "quillo_screenshots: the window for %s did not appear%s within %d ms\n", name,
                     framed ? " in a frame" : "", kAppearTimeoutMs);
        return false;
    }
    // The window sets its outer size again once the frame is known, and the window manager draws
    // the frame on its own connection: both are done well within this time.
    QTest::qWait(500);
    const QRect outer = window.frameGeometry();
    // Without an alpha channel and at the strongest compression, the committed files stay small.
    const QImage image = window.screen()
                             ->grabWindow(0, outer.x(), outer.y(), outer.width(), outer.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB888);
    window.hide();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (image.save(path, "PNG", 0))
        return true;
    std::fprintf(stderr, "quillo_screenshots: cannot write %s\n", qUtf8Printable(path));
    return false;
}

// The first of three archives is being scanned (yellow "Scan"), the last has been.
bool DrawMainWindow(Ui& ui, const QDir& folder) {
    const FixedClock clock;
    scanner::gui::MainWindow window(ui, clock);
    window.restorePlacement();
    window.setVersionText(QStringLiteral("Quillo 2.3-49 8.0 /srv/david"));
    window.showInterval(QStringLiteral("1"));
    window.showDefinitions({
        {QStringLiteral("Rechnungen"), QStringLiteral("/srv/quillo/rechnungen"), QStringLiteral("FILEDROP"),
         QStringLiteral("1.0-3"), QStringLiteral("147"), true},
        {QStringLiteral("Werbung"), QStringLiteral("/srv/quillo/werbung"), QStringLiteral("FILEDROP"),
         QStringLiteral("1.0-3"), QStringLiteral("0"), false},
        {QStringLiteral("Bestellungen"), QStringLiteral("/srv/quillo/bestellungen"),
         QStringLiteral("FILEDROP"), QStringLiteral("1.0-3"), QStringLiteral("12"), true},
    });
    window.markScanned(3, QStringLiteral("12 + 3"));
    window.markScanning(1, QStringLiteral("147"));
    window.setStatusMessage(QStringLiteral(" Scan: Rechnungen läuft "));
    return Save(window, folder, "quillo-main.png");
}

bool DrawSettingsForm(Ui& ui, const QDir& folder) {
    control::ControlSession session;
    session.codeFolder = QStringLiteral("/srv/david/ambervaleApps/Quillo/Code");
    session.realName = QStringLiteral("/srv/david/.Eingang");
    session.showName = QStringLiteral("Eingang");
    session.definitions = {{QStringLiteral("Eingang"), QStringLiteral("/srv/quillo/eingang"),
                            QStringLiteral("FILEDROP"), QStringLiteral("1")}};
    session.currentDefinition = 1;
    session.settings.scanIntervalTicks = 50;
    session.settings.downTime.time = QTime(22, 0);
    session.settings.doDownAtDownTime = 1;

    SamplePlugins plugins;
    QString error;
    std::unique_ptr<control::FrmQuilloControl> form(
        control::FrmQuilloControl::create(session, plugins, ui, control::FormSeams{}, &error));
    if (!form) {
        std::fprintf(stderr, "quillo_screenshots: the settings form: %s\n", qUtf8Printable(error));
        return false;
    }
    form->fill();
    return Save(*form, folder, "quillocontrol.png");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillo_screenshots OUT_DIR\n");
        return 2;
    }
    std::optional<scanner::gui::testing::PrivateDisplay> display;
    std::optional<scanner::gui::testing::OpenboxSession> windowManager;
    try {
        display.emplace();
        windowManager.emplace(display->name());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillo_screenshots: %s\n", e.what());
        return 1;
    }
    // The main window stores nothing here, but reads its placement: from an empty hive of its own.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "quillo_screenshots: cannot make a temporary folder: %s\n",
                     qUtf8Printable(home.errorString()));
        return 1;
    }
    qputenv("DISPLAY", display->name().toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("LC_ALL", "de_DE.UTF-8"); // dates, times and Qt's own texts as on a German desktop
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qputenv("QUILLO_HIVE", home.filePath(QStringLiteral("hive.sqlite3")).toLocal8Bit());
    PrepareHeadlessStart();
    QApplication app(argc, argv);
    InstallQtTranslations();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "quillo_screenshots: %s is no folder\n", argv[1]);
        return 2;
    }

    MessageBoxUi ui(true); // no box may wait for an answer here
    scanner::gui::SplashWindow splash;
    scanner::gui::VersionsListWindow versions;
    versions.grid()->setCurrentItem(nullptr); // no focus frame on the first cell
    const bool drawn = DrawMainWindow(ui, folder) && Save(splash, folder, "quillo-splash.png") &&
                       Save(versions, folder, "quillo-versions.png") && DrawSettingsForm(ui, folder);
    return drawn ? 0 : 1;
}
