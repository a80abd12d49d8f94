#pragma once

// What the scanner core asks of its windows. The Qt windows implement it; the core never touches
// a widget, a timer or the event loop itself.

#include <QList>
#include <QString>

namespace quillo::scanner {

// One row of the definitions grid (row number = Definition number, from 1).
struct DefinitionRowView {
    QString archive;
    QString targetDir;
    QString method;
    QString pluginVersion; // empty for a row without a plug-in
    QString doneCount;     // the archive's done counter as text ("?" when the store failed)
    bool active = false;   // green when active, light red when not
};

class ScannerView {
public:
    virtual ~ScannerView() = default;

    // First step of the start: restore the main window's placement and lay it out once.
    virtual void restorePlacement() = 0;

    // The status bar's message panel and version panel.
    virtual void setStatusMessage(const QString& text) = 0;
    virtual void setVersionText(const QString& text) = 0;

    // The scan interval in minutes, as the interval box shows it.
    virtual void showInterval(const QString& minutesText) = 0;

    // Replaces the whole grid: header row plus one row per Definition, in order.
    virtual void showDefinitions(const QList<DefinitionRowView>& rows) = 0;
    // Column 0 "Scan" on yellow, last column the old count; then redraw.
    virtual void markScanning(int row, const QString& count) = 0;
    // Column 0 empty on green, last column the pass result ("12 + 3", "FEHLER-2"); then redraw.
    virtual void markScanned(int row, const QString& count) = 0;

    // A problem that must not stop an unattended pass (the registry store, an unreadable file):
    // shown in the status bar, never as a modal box. The core has already written it to stderr.
    virtual void reportProblem(const QString& text) = 0;

    // End of the start: the one-shot splash timer (2000 ms) and the tick timer (6000 ms) run.
    virtual void startTimers() = 0;
    // The tick timer is off for the whole of a pass.
    virtual void setTickTimerEnabled(bool enabled) = 0;

    // Lets the window system handle pending events once (between archives of a pass). A close of
    // the main window that arrives here must call Scanner::requestClose() and be ignored: the core
    // closes the windows itself once the pass has ended.
    virtual void processPendingEvents() = 0;

    // Closes the version list, the splash window and the main window (the main window stores its
    // placement); the program ends when they are closed. Failures while closing are ignored.
    virtual void closeAllWindows() = 0;
};

} // namespace quillo::scanner
