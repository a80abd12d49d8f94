/*
 * Runs one pass over the definitions: changed files are reloaded, the active rows are scanned in
 * order, and what each archive yields is added to its stored total. passRunning_ stays true
 * throughout, so a tick that arrives while pending events are processed starts nothing, and a
 * close request is merely noted in closeRequested_. endPass then either closes the windows or
 * restarts the countdown.
 */
#include "quillo/scanner/Scanner.h"

#include "quillo/EscapedText.h"

#include "quillo/scanner/DoneCounter.h"
#include "quillo/scanner/ProcessArchive.h"

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

void Scanner::scanPass() {
    passRunning_ = true;
    passFailures_.clear();
    reloadChangedFiles();
    view_.processPendingEvents();
    for (int i = 0; i < definitions_.size() && !closeRequested_; ++i) {
        // Rows are numbered from 1 for the view, and inactive ones keep their number, so the third
        // definition is row 3 even when the second is skipped.
        if (definitions_[i].row.isActive())
            scanDefinition(i + 1, definitions_[i]);
    }
    endPass();
}

void Scanner::scanDefinition(int row, const Definition& definition) {
    const QString& archive = definition.row.archive;
    passes_.archiveStarted(archive);
    QString problem;
    // An unknown old count is never overwritten: the stored total would be lost.
    const std::optional<qint32> oldCount = ReadDoneCounter(archive, &problem);
    if (!oldCount)
        report(problem);
    const QString oldText = oldCount ? QString::number(*oldCount) : u"?"_s;
    view_.markScanning(row, oldText);
    view_.setStatusMessage(ArchiveRunningText(archive));
    view_.processPendingEvents();
    if (closeRequested_)
        return;

    ArchiveTally tally;
    const ArchiveOutcome outcome = ProcessArchive(
        {archive, definition.row.targetDir, pluginTable_[definition.pluginEntry], &tally, handOvers_.get()},
        ui_, clock_);
    const qint32 found = outcome.count;
    if (!outcome.failure.isEmpty()) {
        report(outcome.failure);
        // showStatus puts this text into the status bar without going through report, so it needs
        // its own escaping.
        passFailures_ << EscapeOutsideText(outcome.failure);
    }
    QString doneText = oldText;
    // A negative count is an error code: -1 is shown as "FEHLER-1" and is not added to the total.
    if (found < 0) {
        view_.markScanned(row, u"FEHLER"_s + QString::number(found));
        passes_.problem(u"FEHLER"_s + QString::number(found) + u": das Archiv gibt es nicht"_s);
    } else {
        view_.markScanned(row, oldText + u" + "_s + QString::number(found));
        // With 120 stored and 3 found, the row shows "120 + 3" and doneText becomes "123"; an
        // unknown old count stays "?". The sum is widened to 64 bits so that it cannot overflow.
        if (oldCount)
            doneText = QString::number(qint64(*oldCount) + found);
        if (oldCount && !WriteDoneCounter(archive, qint64(*oldCount) + found, &problem))
            report(problem);
        else if (oldCount)
            markCounted(archive, outcome.counted);
    }
    passes_.archiveEnded(tally, doneText, clock_.now());
    view_.setStatusMessage(QString());
}

// Only once the counter holds them: a hand-over left uncounted is counted by the next pass.
void Scanner::markCounted(const QString& archive, const QStringList& identities) {
    if (!handOvers_)
        return;
    try {
        handOvers_->counted(archive, identities);
    } catch (const RecordError& error) {
        // The error ends here as a report, so the pass goes on with the next archive.
        report(archive + u": "_s + HandOverRecordProblem(error));
    }
}

void Scanner::endPass() {
    passRunning_ = false;
    if (closeRequested_) {
        writePassStatus();
        ended_ = true;
        view_.closeAllWindows();
        return;
    }
    // Restarting comes before writePassStatus, which works out the time of the next pass from the
    // new countdown.
    showStatus(schedule_.restart(settings_.scanIntervalTicks));
    writePassStatus();
    view_.setTickTimerEnabled(true);
}

// What stopped an archive stands beside the countdown until the next pass begins.
void Scanner::showStatus(const QString& text) {
    view_.setStatusMessage(passFailures_.isEmpty() ? text : text + u"| "_s + passFailures_.join(u" | "_s));
}

} // namespace quillo::scanner
