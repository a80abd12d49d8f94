#include "quillo/scanner/Scanner.h"

#include "quillo/EscapedText.h"

#include <QTextStream>

namespace quillo::scanner {

Scanner::Scanner(Ui& ui, ScannerView& view, const Clock& clock)
    : ui_(ui), view_(view), clock_(clock), pluginLoader_(pluginTable_, ui, plugins::HostProgram::scanner()) {}

void Scanner::tick() {
    if (ended_ || passRunning_)
        return;
    const TickSchedule::Step step = schedule_.tick(settings_, clock_.now());
    switch (step.action) {
    case TickSchedule::Action::EndProgram:
        ended_ = true;
        endedAtDownTime_ = true;
        view_.closeAllWindows();
        return;
    case TickSchedule::Action::CountDown:
        showStatus(step.status);
        return;
    case TickSchedule::Action::StartPass:
        view_.setStatusMessage(step.status);
        view_.setTickTimerEnabled(false);
        scanPass();
        return;
    }
}

bool Scanner::requestClose() {
    if (!passRunning_)
        return true;
    closeRequested_ = true;
    return false;
}

// Unattended passes must not wait for anyone: problems go to stderr and the status bar. They may
// quote a server or a mail.
void Scanner::report(const QString& problem) {
    const QString shown = EscapeOutsideText(problem);
    QTextStream(stderr) << "Quillo: " << shown << Qt::endl;
    passes_.problem(shown);
    view_.reportProblem(shown);
}

} // namespace quillo::scanner
