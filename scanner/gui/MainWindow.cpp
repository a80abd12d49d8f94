/*
 * Connects the window with the scanner core in both directions. Timer ticks and close requests go
 * to scanner_, and the core answers through the ScannerView overrides, which write to the grid,
 * the interval box and the status bar. load starts the core, and startTimers sets both timers
 * going. A close by the user and one by the core both pass through closeEvent, where the placement
 * is stored.
 */
#include "MainWindow.h"

#include "MainLayout.h"
#include "ProgramIcon.h"
#include "Twips.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QScopedValueRollback>

namespace quillo::scanner::gui {

// scanner_ receives this view before any control exists. The control pointers are set only in the
// body, so the view's methods must not be called until the constructor is done.
MainWindow::MainWindow(Ui& ui, const Clock& clock, QWidget* splash)
    : scanner_(ui, *this, clock), tmrStart_(this), tmr6Seconds_(this), splash_(splash) {
    setObjectName(QStringLiteral("frmQuillo"));
    setWindowTitle(QStringLiteral("Quillo"));
    setWindowIcon(ProgramIcon());
    auto* client = new QWidget(this);
    setCentralWidget(client);

    lblWhat_ = addLabel(QStringLiteral("lblWhat"),
                        QStringLiteral("Quillo ist mit diesen Einstellungen aktiv:"), 120, 240);
    lblInterval_ = addLabel(QStringLiteral("lblInterval"), QStringLiteral("Scan Interval"), 7800, 240);
    txtInterval_ = new QLineEdit(client);
    txtInterval_->setObjectName(QStringLiteral("txtInterval"));
    txtInterval_->setGeometry(PixelRect(8880, 195, 495, 285));
    txtInterval_->setAlignment(Qt::AlignCenter);
    txtInterval_->setReadOnly(true);
    lblMin_ = addLabel(QStringLiteral("lblMin"), QStringLiteral("min"), 9480, 240);
    hflDefinitionen_ = new DefinitionsGrid(client);
    hflDefinitionen_->setGeometry(PixelRect(kGridLeft, kGridTop, 9615, 3255));

    statusBar_ = new StatusPanels(clock, this);
    setStatusBar(statusBar_);
    connect(statusBar_, &StatusPanels::panelClicked, this, &MainWindow::StatusBar_PanelClick);

    tmrStart_.setObjectName(QStringLiteral("tmrStart"));
    // The splash window closes 2000 ms after startTimers, not after the constructor.
    tmrStart_.setInterval(2000);
    tmrStart_.setSingleShot(true);
    connect(&tmrStart_, &QTimer::timeout, this, &MainWindow::tmrStart_Timer);
    tmr6Seconds_.setObjectName(QStringLiteral("tmr6Seconds"));
    tmr6Seconds_.setInterval(6000);
    connect(&tmr6Seconds_, &QTimer::timeout, this, &MainWindow::tmr6Seconds_Timer);
}

MainWindow::~MainWindow() {
    // The versions window has no parent that would delete it. If it was closed earlier the
    // QPointer is null, and deleting null does nothing.
    delete versionsList_;
}

QLabel* MainWindow::addLabel(const QString& name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, centralWidget());
    label->setObjectName(name);
    label->move(Pixels(left), Pixels(top));
    // The size must be final here, because Form_Resize places the labels by their widths.
    label->adjustSize();
    return label;
}

void MainWindow::load(const QString& commandLine) {
    scanner_.start(commandLine);
}

void MainWindow::requestShutdown() {
    // A false answer means that a pass is running; the core then calls closeAllWindows itself when
    // it ends.
    if (scanner_.requestClose())
        closeAllWindows();
}

void MainWindow::setStatusMessage(const QString& text) {
    statusBar_->setPanelText(QStringLiteral("Meldung"), text);
}

void MainWindow::setVersionText(const QString& text) {
    statusBar_->setPanelText(QStringLiteral("Version"), text);
}

void MainWindow::showInterval(const QString& minutesText) {
    txtInterval_->setText(minutesText);
}

void MainWindow::showDefinitions(const QList<DefinitionRowView>& rows) {
    hflDefinitionen_->fill(rows, fontMetrics());
}

void MainWindow::markScanning(int row, const QString& count) {
    hflDefinitionen_->markScanning(row, count);
}

void MainWindow::markScanned(int row, const QString& count) {
    hflDefinitionen_->markScanned(row, count);
}

void MainWindow::reportProblem(const QString& text) {
    setStatusMessage(text);
}

void MainWindow::startTimers() {
    tmrStart_.start();
    tmr6Seconds_.start();
}

void MainWindow::setTickTimerEnabled(bool enabled) {
    if (!enabled) {
        tmr6Seconds_.stop();
        return;
    }
    // Starting counts the full 6000 ms anew, so the next tick comes six seconds after the end of a
    // pass, however long the pass took.
    tmr6Seconds_.start();
    emit passEnded();
}

void MainWindow::processPendingEvents() {
    // Handles waiting events inside a call from the core, so a click or a close can arrive before
    // that call returns.
    QCoreApplication::processEvents();
}

void MainWindow::closeAllWindows() {
    if (versionsList_)
        versionsList_->close();
    if (splash_)
        splash_->close();
    // Leads to closeEvent, which asks the core once more and stores the placement.
    close();
    // Ends the program even when one of the windows was never shown.
    QCoreApplication::exit(0);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void MainWindow::Form_Resize() {
    // restorePlacement holds the guard while it sets the window's size, then calls this method
    // once itself. A minimized window keeps its last layout.
    if (resizeGuard_ || isMinimized())
        return;
    const QScopedValueRollback guard(resizeGuard_, true);
    const MainLayout layout = ComputeMainLayout({OuterSizeTwips(*this), Twips(lblMin_->width()),
                                                 Twips(txtInterval_->width()), Twips(lblInterval_->width())});
    // Qt takes no negative sizes; a window too small for the grid shows none of it.
    hflDefinitionen_->setGeometry(Pixels(layout.grid.left()), Pixels(layout.grid.top()),
                                  std::max(0, Pixels(layout.grid.width())),
                                  std::max(0, Pixels(layout.grid.height())));
    // Only the horizontal positions follow the window; the vertical ones stay as the constructor
    // set them.
    lblMin_->move(Pixels(layout.lblMinLeft), lblMin_->y());
    txtInterval_->move(Pixels(layout.txtIntervalLeft), txtInterval_->y());
    lblInterval_->move(Pixels(layout.lblIntervalLeft), lblInterval_->y());
    // Must come after setGeometry, because the grid's new height decides whether room for a scroll
    // bar is taken off.
    hflDefinitionen_->applyColumnRatios(layout.grid.width());
}

void MainWindow::tmrStart_Timer() {
    // The timer fires once by itself; stopping it matters when this public slot is called directly
    // before the time is up.
    tmrStart_.stop();
    if (splash_)
        splash_->close();
}

void MainWindow::tmr6Seconds_Timer() {
    scanner_.tick();
}

void MainWindow::StatusBar_PanelClick(const QString& key) {
    if (key.compare(QLatin1String("Version"), Qt::CaseInsensitive) != 0)
        return;
    if (!versionsList_) {
        versionsList_ = new VersionsListWindow;
        // Closing deletes the window and so empties the QPointer, and the next click builds a new
        // one. While it is open, a click only brings it to the front.
        versionsList_->setAttribute(Qt::WA_DeleteOnClose);
    }
    versionsList_->show();
    versionsList_->raise();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // During a pass the core closes every window itself once the pass has ended.
    if (!scanner_.requestClose()) {
        event->ignore();
        return;
    }
    // The placement is read while the window still has its geometry; a second close event stores
    // nothing more.
    Form_QueryUnload();
    tmrStart_.stop();
    // Keeps further ticks from reaching the core after the window has closed.
    tmr6Seconds_.stop();
    event->accept();
}

} // namespace quillo::scanner::gui
