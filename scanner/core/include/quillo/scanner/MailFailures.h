#pragma once

// Why a mail went to "Fehler" or stayed: one journal line per mail, and the last few per archive
// for the status file, so that an administrator learns the cause without opening the log entries.

#include "quillo/scanner/ArchiveTally.h"

#include <QList>
#include <QString>

namespace quillo::scanner {

// The status file keeps this many failed mails per archive, the newest last.
inline constexpr qsizetype kRecentFailuresKept = 5;

// ""Rechnung 4711" nach Fehler: <answer>" or ""Angebot" bleibt: <answer>", with control
// characters of the subject and the answer shown escaped.
QString MailFailureText(const MailFailure& failure);

// The journal's line: the archive, ": ", MailFailureText.
QString MailFailureLine(const QString& archive, const MailFailure& failure);

// Writes the failure's journal line to standard error and adds it to the pass's tally.
void ReportMailFailure(const QString& archive, MailFailure failure, ArchiveTally& tally);

// `recent` with `more` added, cut to the newest kRecentFailuresKept.
QList<MailFailure> KeepRecentFailures(QList<MailFailure> recent, const QList<MailFailure>& more);

} // namespace quillo::scanner
