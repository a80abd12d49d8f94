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
    // The last panel's frame keeps clear of the window's edge.
    setContentsMargins(0, 0, 2, 0);
    setFixedHeight(Pixels(kStatusBarHeight));
    // The message panel takes what the others leave; those get the width of their texts while
    // the window has room.
    addPanel(QStringLiteral("Meldung"), 1);
    addPanel(QStringLiteral("Zeit"), 0);
    addPanel(QStringLiteral("Datum"), 0);
    addPanel(QStringLiteral("Version"), 0);
    clockTimer_.setInterval(1000);
    connect(&clockTimer_, &QTimer::timeout, this, &StatusPanels::showClock);
    clockTimer_.start();
    showClock();
}

StatusPanel* StatusPanels::addPanel(const QString& key, int stretch) {
    auto* label = new StatusPanel(this);
    label->setObjectName(key);
    label->installEventFilter(this);
    if (stretch) {
        // Asks for no room of its own, so that it gives way before any other panel is cut.
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        label->setMinimumWidth(label->minimumSizeHint().width());
        addWidget(label, stretch);
    } else
        addPermanentWidget(label);
    return label;
}

StatusPanel* StatusPanels::panel(const QString& key) const {
    return findChild<StatusPanel*>(key, Qt::FindDirectChildrenOnly);
}

void StatusPanels::setPanelText(const QString& key, const QString& text) {
    if (StatusPanel* label = panel(key))
        label->setFullText(text);
}

QString StatusPanels::panelText(const QString& key) const {
    const StatusPanel* label = panel(key);
    return label ? label->fullText() : QString();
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
