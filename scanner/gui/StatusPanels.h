#pragma once

// The main window's status bar: four panels addressed by key ("Meldung", "Zeit", "Datum",
// "Version"), the time and date kept current, and a click on any panel reported by its key.

#include "StatusPanel.h"

#include "quillo/scanner/Clock.h"

#include <QStatusBar>
#include <QTimer>

namespace quillo::scanner::gui {

class StatusPanels final : public QStatusBar {
    Q_OBJECT
public:
    StatusPanels(const Clock& clock, QWidget* parent = nullptr);

    void setPanelText(const QString& key, const QString& text);
    QString panelText(const QString& key) const;
    StatusPanel* panel(const QString& key) const;

public slots:
    void showClock();

signals:
    void panelClicked(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class GivesWay { First, Next, Never }; // when the window is too narrow for every text
    StatusPanel* addPanel(const QString& key, GivesWay givesWay);

    const Clock& clock_;
    QTimer clockTimer_;
};

} // namespace quillo::scanner::gui
