/*
 * Collects the results of the archives' passes and merges them into one status. archiveStarted()
 * opens a pass, problem() notes a failure in it, and archiveEnded() files the result in passes_,
 * from which status() fills in the definitions it is given. passes_ is keyed by the lower-case
 * archive name, so spellings that differ only in case share an entry.
 */
#include "quillo/scanner/PassRecorder.h"

#include "quillo/EscapedText.h"
#include "quillo/scanner/MailFailures.h"

#include <QTextStream>

namespace quillo::scanner {

void PassRecorder::archiveStarted(const QString& archive) {
    current_ = archive;
    currentFailure_.clear();
}

void PassRecorder::problem(const QString& text) {
    // Between passes there is no archive to attach the text to, so it is dropped. Within a pass
    // the latest problem replaces the one before.
    if (!current_.isEmpty())
        currentFailure_ = text;
}

void PassRecorder::archiveEnded(const ArchiveTally& tally, const QString& doneCount, const QDateTime& when) {
    ArchiveStatus pass;
    pass.archive = current_;
    pass.tally = tally;
    pass.doneCount = doneCount;
    pass.lastPass = when;
    // A reported failure stopped the archive, so it came after any failure of the plug-in.
    // The plug-in's answer may quote the mail; its line breaks become blanks, as in a log line.
    pass.lastFailure =
        currentFailure_.isEmpty() ? EscapeOutsideText(tally.pluginFailure.simplified()) : currentFailure_;
    // Looked up before the insert below replaces this entry and its earlier failures.
    const auto earlier = passes_.constFind(current_.toLower());
    pass.recentFailures = KeepRecentFailures(
        earlier == passes_.cend() ? QList<MailFailure>() : earlier->recentFailures, tally.mailFailures);
    // A pass that handled nothing, left nothing and met no failure stays out of the journal.
    if (tally.handled + tally.failed > 0 || tally.left != 0 || !pass.lastFailure.isEmpty())
        QTextStream(stderr) << PassJournalLine(pass) << Qt::endl;
    passes_.insert(current_.toLower(), pass);
    current_.clear();
    currentFailure_.clear();
}

PassStatus PassRecorder::status(QList<ArchiveStatus> definitions, const QDateTime& now,
                                const QDateTime& nextPass) const {
    // definitions is the method's own copy. Only results of a pass are overwritten; an archive
    // without one yet keeps the values it came with.
    for (ArchiveStatus& a : definitions) {
        const auto pass = passes_.constFind(a.archive.toLower());
        if (pass == passes_.cend())
            continue;
        a.lastPass = pass->lastPass;
        a.tally = pass->tally;
        a.lastFailure = pass->lastFailure;
        a.recentFailures = pass->recentFailures;
        a.doneCount = pass->doneCount;
    }
    return PassStatus{now, nextPass, definitions};
}

} // namespace quillo::scanner
