// Draws the pictures of the documentation from the real windows, without a display, each in a
// state an administrator meets: the scanner's main window in the middle of a pass, its splash
// window and version list, and the settings form for one archive.
// Usage: quillo_screenshots OUT_DIR (writes quillo-main.png, quillo-splash.png,
// quillo-versions.png and quillocontrol.png there).

#include "MainWindow.h"
#include "SplashWindow.h"
#include "VersionsListWindow.h"

#include "quillo/HeadlessStart.h"
#include "quillo/MessageBoxUi.h"
#include "quillo/control/FrmQuilloControl.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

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

bool Save(QWidget& window, const QDir& folder, const char* name) {
    window.show();
    QCoreApplication::processEvents();
    // Without an alpha channel and at the strongest compression, the committed files stay small.
    const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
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
    window.show();
    QCoreApplication::processEvents();
    window.Form_Resize(); // the column shares of the new rows take effect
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
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrepareHeadlessStart();
    // The main window stores nothing here, but reads its placement: from an empty hive of its own.
    QTemporaryDir hive;
    qputenv("QUILLO_HIVE", hive.filePath(QStringLiteral("hive.sqlite3")).toLocal8Bit());
    QApplication app(argc, argv);
    if (argc != 2 || !hive.isValid()) {
        std::fprintf(stderr, "usage: quillo_screenshots OUT_DIR\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "quillo_screenshots: %s is no folder\n", argv[1]);
        return 2;
    }

    MessageBoxUi ui(true);
    scanner::gui::SplashWindow splash;
    scanner::gui::VersionsListWindow versions;
    versions.grid()->setCurrentItem(nullptr); // no focus frame on the first cell
    const bool drawn = DrawMainWindow(ui, folder) && Save(splash, folder, "quillo-splash.png") &&
                       Save(versions, folder, "quillo-versions.png") && DrawSettingsForm(ui, folder);
    return drawn ? 0 : 1;
}
