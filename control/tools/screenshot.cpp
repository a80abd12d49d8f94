// Draws the settings form for one sample archive without a display and saves it as a PNG, so that
// the documentation shows what an administrator sees. Usage: control_screenshot OUT.png

#include "quillo/MessageBoxUi.h"
#include "quillo/control/FrmQuilloControl.h"

#include <QApplication>
#include <QImage>
#include <QLocale>

#include <cstdio>
#include <memory>

using namespace quillo;
using namespace quillo::control;

namespace {

class SamplePlugins : public PluginCatalog {
public:
    QList<PluginListing> list() const override {
        return {{QStringLiteral("FILEDROP"), QStringLiteral("Anhänge im Zielverzeichnis ablegen")}};
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: control_screenshot OUT.png\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    ControlSession session;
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
    MessageBoxUi ui(true);
    QString error;
    std::unique_ptr<FrmQuilloControl> form(
        FrmQuilloControl::create(session, plugins, ui, FormSeams{}, &error));
    if (!form) {
        std::fprintf(stderr, "control_screenshot: %s\n", qUtf8Printable(error));
        return 1;
    }
    form->fill();
    form->show();
    // Without an alpha channel and at the strongest compression, the committed file stays small.
    const QImage image = form->grab().toImage().convertToFormat(QImage::Format_RGB888);
    if (!image.save(QString::fromLocal8Bit(argv[1]), "PNG", 0)) {
        std::fprintf(stderr, "control_screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
