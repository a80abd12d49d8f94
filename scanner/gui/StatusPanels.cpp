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
    // Each panel is as wide as its text while the window has room; a narrow window elides the
    // message first, then the version, never the time or the date.
    addPanel(QStringLiteral("Meldung"), GivesWay::First);
    addPanel(QStringLiteral("Zeit"), GivesWay::Never);
    addPanel(QStringLiteral("Datum"), GivesWay::Never);
    addPanel(QStringLiteral("Version"), GivesWay::Next);
    clockTimer_.setInterval(1000);
    connect(&clockTimer_, &QTimer::timeout, this, &StatusPanels::showClock);
    clockTimer_.start();
    showClock();
}

StatusPanel* StatusPanels::addPanel(const QString& key, GivesWay givesWay) {
    auto* label = new StatusPanel(this);
    label->setObjectName(key);
    label->installEventFilter(this);
    const QSizePolicy::Policy vertical = label->sizePolicy().verticalPolicy();
    switch (givesWay) {
    case GivesWay::First:
        // Asks for no room of its own and takes what the others leave.
        label->setSizePolicy(QSizePolicy::Ignored, vertical);
        label->setMinimumWidth(label->minimumSizeHint().width());
        addWidget(label, 1);
        break;
    case GivesWay::Next:
        addPermanentWidget(label);
        break;
    case GivesWay::Never:
        label->setSizePolicy(QSizePolicy::Fixed, vertical);
        addPermanentWidget(label);
        break;
    }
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
    const QLocale locale; // the regional format, as everywhere else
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
