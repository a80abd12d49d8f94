#pragma once

#include "quillo/scanner/PassStatus.h"

#include <QHash>

namespace quillo::scanner {

// Collects, archive by archive, what each pass did, for the status file and the journal.
class PassRecorder {
public:
    void archiveStarted(const QString& archive);
    // A failure while an archive is processed becomes that archive's last failure.
    void problem(const QString& text);
    // Writes the archive's journal line to standard error when the pass found any mail or failed.
    void archiveEnded(const ArchiveTally& tally, const QString& doneCount, const QDateTime& when);

    // The current definitions (archive, method, target, version, active, done counter) with what
    // the passes so far did to each.
    PassStatus status(QList<ArchiveStatus> definitions, const QDateTime& now,
                      const QDateTime& nextPass) const;

private:
    QHash<QString, ArchiveStatus> passes_; // by archive name in lower case
    QString current_;                      // the archive in progress; empty between archives
    QString currentFailure_;
};

} // namespace quillo::scanner
