#include "StatusPanels.h"

#include "MainLayout.h"
#include "Twips.h"

#include <QEvent>
#include <QLocale>
#include <QMouseEvent>

namespace quillo::scanner::gui {

StatusPanels::StatusPanels(const Clock& clock, QWidget* parent) : QStatusBar(parent), clock_(clock) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(false);
    setFixedHeight(Pixels(kStatusBarHeight));
    // The message panel takes what the others leave; those fit their texts.
    addPanel(QStringLiteral("Meldung"), 1);
    addPanel(QStringLiteral("Zeit"), 0);
    addPanel(QStringLiteral("Datum"), 0);
    addPanel(QStringLiteral("Version"), 0);
    clockTimer_.setInterval(1000);
    connect(&clockTimer_, &QTimer::timeout, this, &StatusPanels::showClock);
    clockTimer_.start();
    showClock();
}

QLabel* StatusPanels::addPanel(const QString& key, int stretch) {
    auto* label = new QLabel(this);
    label->setObjectName(key);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->installEventFilter(this);
    if (stretch)
        addWidget(label, stretch);
    else
        addPermanentWidget(label);
    return label;
}

QLabel* StatusPanels::panel(const QString& key) const {
    return findChild<QLabel*>(key, Qt::FindDirectChildrenOnly);
}

void StatusPanels::setPanelText(const QString& key, const QString& text) {
    if (QLabel* label = panel(key))
        label->setText(text);
}

QString StatusPanels::panelText(const QString& key) const {
    const QLabel* label = panel(key);
    return label ? label->text() : QString();
}

void StatusPanels::showClock() {
    const QDateTime now = clock_.now();
    const QLocale locale = QLocale::system();
    setPanelText(QStringLiteral("Zeit"), locale.toString(now.time(), QLocale::ShortFormat));
    setPanelText(QStringLiteral("Datum"), locale.toString(now.date(), QLocale::ShortFormat));
}

bool StatusPanels::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit panelClicked(watched->objectName());
    return QStatusBar::eventFilter(watched, event);
}

} // namespace quillo::scanner::gui
