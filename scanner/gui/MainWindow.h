#pragma once

// frmQuillo, the scanner's only working window. It owns the controls and the two timers and
// forwards everything else to the scanner core, whose view it is.

#include "DefinitionsGrid.h"
#include "StatusPanels.h"
#include "VersionsListWindow.h"

#include "quillo/Ui.h"
#include "quillo/scanner/Scanner.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

namespace quillo::scanner::gui {

class MainWindow final : public QMainWindow, public ScannerView {
    Q_OBJECT
public:
    // splash: closed by the start timer and with every other window at shut-down.
    MainWindow(Ui& ui, const Clock& clock, QWidget* splash = nullptr);
    ~MainWindow() override;

    // Form_Load: the core's whole start sequence; failures end the program through the Ui.
    void load(const QString& commandLine);

    // Closes every window as the down time does, once a running pass has ended.
    void requestShutdown();

    Scanner& scanner() { return scanner_; }
    DefinitionsGrid* grid() const { return hflDefinitionen_; }
    StatusPanels* statusPanels() const { return statusBar_; }
    QLineEdit* intervalBox() const { return txtInterval_; }
    VersionsListWindow* versionsList() const { return versionsList_; }

    // ScannerView
    void restorePlacement() override;
    void setStatusMessage(const QString& text) override;
    void setVersionText(const QString& text) override;
    void showInterval(const QString& minutesText) override;
    void showDefinitions(const QList<DefinitionRowView>& rows) override;
    void markScanning(int row, const QString& count) override;
    void markScanned(int row, const QString& count) override;
    void reportProblem(const QString& text) override;
    void startTimers() override;
    void setTickTimerEnabled(bool enabled) override;
    void processPendingEvents() override;
    void closeAllWindows() override;

signals:
    // The core turned the tick timer back on: a scan pass has ended.
    void passEnded();

public slots:
    void Form_Resize();
    void tmrStart_Timer();
    void tmr6Seconds_Timer();
    void StatusBar_PanelClick(const QString& key);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* addLabel(const QString& name, const QString& text, int left, int top);
    void Form_QueryUnload();

    Scanner scanner_;
    QLabel* lblWhat_;
    QLabel* lblInterval_;
    QLineEdit* txtInterval_;
    QLabel* lblMin_;
    DefinitionsGrid* hflDefinitionen_;
    StatusPanels* statusBar_;
    QTimer tmrStart_;
    QTimer tmr6Seconds_;
    QPointer<QWidget> splash_;
    QPointer<VersionsListWindow> versionsList_;
    bool resizeGuard_ = false;
    bool placementStored_ = false;
};

} // namespace quillo::scanner::gui
