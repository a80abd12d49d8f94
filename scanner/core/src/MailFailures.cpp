/*
 * Words a mail's failure as one line of text, reports it and limits the list of recent ones.
 * ReportMailFailure prints to stderr and adds the failure to the archive's tally, whose list
 * KeepRecentFailures can then join to earlier ones.
 */
#include "quillo/scanner/MailFailures.h"

#include "quillo/EscapedText.h"

#include <QTextStream>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

QString MailFailureText(const MailFailure& failure) {
    // A plug-in's answer may hold several lines; the journal gets one.
    QString answer = failure.answer;
    // The CR LF pair must go first, or it would give two slashes: "a\r\nb" becomes "a / b".
    answer.replace(u"\r\n"_s, u" / "_s).replace(u'\r', u" / "_s).replace(u'\n', u" / "_s);
    return u'"' + EscapeOutsideText(failure.subject) +
           (failure.stayed ? u"\" bleibt: "_s : u"\" nach Fehler: "_s) + EscapeOutsideText(answer);
}

QString MailFailureLine(const QString& archive, const MailFailure& failure) {
    return archive + u": "_s + MailFailureText(failure);
}

void ReportMailFailure(const QString& archive, MailFailure failure, ArchiveTally& tally) {
    // Must come before the append, which moves failure away.
    QTextStream(stderr) << MailFailureLine(archive, failure) << Qt::endl;
    tally.mailFailures.append(std::move(failure));
}

// Drops entries from the front, so more has to hold the newer failures for the latest to survive.
QList<MailFailure> KeepRecentFailures(QList<MailFailure> recent, const QList<MailFailure>& more) {
    recent += more;
    if (recent.size() > kRecentFailuresKept)
        recent.remove(0, recent.size() - kRecentFailuresKept);
    return recent;
}

} // namespace quillo::scanner
