/*
 * Takes one mail from its reading to its move. handOver(), refuse() and recover() each give a
 * HandedOver with a verdict, from the plug-in, from a fixed answer or from an earlier record;
 * sendLogEntry() and then move() act on it. The part named said is what gets recorded, so
 * recover() can finish a mail without asking the plug-in again. The flags logSent and moved are
 * set only after their step went through.
 */
#include "MailHandOver.h"

#include "quillo/scanner/MailLog.h"
#include "quillo/scanner/ValueText.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

using namespace quillo::david;

namespace {

std::string Utf8(const QString& text) {
    return text.toStdString();
}
QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A value that cannot be read leaves its label with a note, never a value of another mail.
template <class Read> QString LogLine(const char16_t* label, Read read) {
    QString value;
    try {
        value = read();
    } catch (const std::exception&) {
        value = u"(nicht lesbar)"_s;
    }
    return QString::fromUtf16(label) + value;
}

// Unlike LogLine it leaves no note, since the plug-in would take the note for the mail's own text.
template <class Read> QString ReadOrEmpty(Read read) {
    try {
        return read();
    } catch (const std::exception&) {
        return QString();
    }
}

QString FieldText(const DavidFieldList& fields, std::int32_t fieldId) {
    return RegionalValueText(fields.Item(fieldId).GetValue());
}

// Each attachment is read on its own, so an unreadable one leaves a note in its place and the
// number in front still matches the texts.
QString AttachmentsLogLine(const DavidAttachmentList& attachments, std::int32_t count) {
    QStringList texts;
    for (std::int32_t n = 0; n < count; ++n)
        texts << LogLine(u"", [&] { return FromUtf8(attachments.Item(n).AttachmentText()); });
    return AttachmentsLine(texts);
}

// What a verdict means for the log entry and the move: the end of the entry's subject, its mark
// and the sub-archive the mail goes to.
struct LogEntryKind {
    QString outcome;
    std::int32_t mark;
    QString targetName; // empty: the mail stays
};

LogEntryKind LogEntryOf(plugins::Verdict verdict) {
    switch (verdict) {
    case plugins::Verdict::Handled:
        return {u" Ok"_s, 0, u"Erledigt"_s};
    case plugins::Verdict::NotHandled:
        return {u" Fehler"_s, 2, u"Fehler"_s};
    case plugins::Verdict::Failure:
        break;
    }
    return {u" Fehler"_s, 2, QString()};
}

// The entry is stored at the store's next use, and its answer may arrive later still.
DavidEntry WriteLogEntry(const DavidArchive& log, const QString& subject, const QString& content,
                         std::int32_t mark) {
    // Saved after each of subject, mark and content. The entry is returned so that the caller can
    // later ask for its identity and learn whether the store took it.
    const DavidEntry entry = log.NewEntry(MailKind);
    entry.SetSubject(Utf8(subject));
    entry.Save();
    entry.Fields().Item(FieldLogMark).SetValue(Value(mark));
    entry.Save();
    entry.SetContent(Utf8(content));
    entry.Save();
    return entry;
}

} // namespace

QString IdentityOf(const DavidEntry& entry) {
    return FromUtf8(entry.Fields().Item(FieldMailIdentity).GetValue().toText());
}

// Log lines 1 to 6 and, when asked, what the plug-in is handed.
HandedOver MailPass::prepare(const DavidEntry& entry, const QString& which, QStringList& lines,
                             plugins::MailHandOver* handOver) const {
    HandedOver mail;
    mail.handled = entry;
    const DavidFieldList fields = entry.Fields();
    const DavidAttachmentList attachments = entry.EntryAttachments();
    const std::int32_t count = attachments.Count();
    if (handOver) {
        // Read without a catch here, as are the attachment names: if one fails, the exception
        // reaches the caller before the plug-in is called.
        const QString fileBase = count > 0 ? FieldText(fields, FieldFileBase) : QString();
        // The paths count from 1 and Item from 0, so the first attachment is Item(0) with the
        // ending .$01. Both lists grow together; the same index means the same attachment.
        for (std::int32_t n = 1; n <= count; ++n) {
            handOver->attachmentsRealName << FromUtf8(attachments.Item(n - 1).AttachmentName());
            handOver->attachmentsDavidName << AttachmentPath(fileBase, n);
        }
    }
    // Serves as the first log line and as the start of the entry's subject; Conclude adds the
    // outcome to the subject alone.
    const QString heading = LogHeading(job_.plugin.Name, job_.plugin.Version);
    mail.said.logSubject = heading;
    lines << heading;
    lines << LogLine(kSenderLabel, [&] { return FieldText(fields, FieldSender); });
    lines << LogLine(kSentLabel, [&] { return FieldText(fields, FieldSentTime); });
    // The assignment also keeps the subject for failure reports. If reading throws, said.subject
    // stays empty and only the log line carries the note.
    lines << LogLine(kSubjectLabel, [&] { return mail.said.subject = FromUtf8(entry.Subject()); });
    lines << AttachmentsLogLine(attachments, count);
    lines << QString::fromUtf16(kProcessedLabel) + RegionalDateTimeText(DateTimeFromLocal(clock_.now()));
    setSteps(mail, which);
    return mail;
}

// An empty moveStep means that no move is due; it stays empty for a Failure verdict.
void MailPass::setSteps(HandedOver& mail, const QString& which) const {
    mail.logStep = which + u", Protokolleintrag in "_s + job_.archive + u"/Log"_s;
    mail.moveStep.clear();
}

namespace {
// Adds the result as the last log line and fills what the record and the log entry will say. It
// may run only once per mail, as the outcome is appended to the subject: "Name  1.0" becomes "Name
// 1.0 Ok".
void Conclude(HandedOver& mail, QStringList& lines, plugins::Verdict verdict, const QString& answer,
              const QString& which, const QString& archive) {
    lines << QString::fromUtf16(kResultLabel) + answer;
    const LogEntryKind kind = LogEntryOf(verdict);
    mail.said.verdict = verdict;
    mail.said.answer = answer;
    mail.said.logSubject += kind.outcome;
    mail.said.logContent = JoinLogLines(lines);
    mail.said.logMark = kind.mark;
    if (!kind.targetName.isEmpty())
        mail.moveStep = which + u", Verschieben nach "_s + archive + u'/' + kind.targetName;
}
} // namespace

HandedOver MailPass::handOver(const DavidEntry& entry, const QString& which) const {
    QStringList lines;
    plugins::MailHandOver handOver;
    HandedOver mail = prepare(entry, which, lines, &handOver);
    // An unreadable body reaches the plug-in as empty text, never as the previous mail's.
    const DavidFieldList fields = entry.Fields();
    handOver.mailHtml = ReadOrEmpty([&] { return FieldText(fields, FieldHtmlBody); });
    handOver.mailText = ReadOrEmpty([&] { return FieldText(fields, FieldTextBody); });
    // The plug-in may hand back another mail object: that one is logged and moved.
    quillo::component::Object handled = entry.object();
    const QString result =
        plugins::HandOverMail(job_.plugin.Instance, job_.plugin.Name, handOver, handled, job_.targetDir);
    mail.handled = DavidEntry(handled);
    Conclude(mail, lines, plugins::verdictOf(result), plugins::messageOf(result), which, job_.archive);
    return mail;
}

HandedOver MailPass::refuse(const DavidEntry& entry, const QString& which, const QString& why) const {
    QStringList lines;
    // The null pointer keeps prepare from collecting attachment names and paths, which only the
    // plug-in needs.
    HandedOver mail = prepare(entry, which, lines, nullptr);
    Conclude(mail, lines, plugins::Verdict::NotHandled, why, which, job_.archive);
    return mail;
}

// open.verdict must be set. The recorded texts are used as they stand, so the log entry keeps the
// processing time of the original hand-over. A mail already logged gets no second entry, while
// moved starts as false, so its move is made again.
HandedOver MailPass::recover(const DavidEntry& entry, const OpenHandOver& open, const QString& which) const {
    HandedOver mail;
    mail.handled = entry;
    mail.said = *open.verdict;
    mail.logSent = open.logged;
    setSteps(mail, which);
    // Only the target is needed here; Conclude would add the outcome to a recorded subject that
    // already ends with it.
    const LogEntryKind kind = LogEntryOf(mail.said.verdict);
    if (!kind.targetName.isEmpty())
        mail.moveStep = which + u", Verschieben nach "_s + job_.archive + u'/' + kind.targetName;
    return mail;
}

void MailPass::sendLogEntry(HandedOver& mail) const {
    if (mail.logSent)
        return;
    mail.logEntry = WriteLogEntry(sub_.log, mail.said.logSubject, mail.said.logContent, mail.said.logMark);
    // Reached only if writing did not throw. A recovered mail that was logged before returns above
    // and keeps an empty logEntry, so there is nothing to wait for.
    mail.logSent = true;
}

void MailPass::move(HandedOver& mail) const {
    switch (mail.said.verdict) {
    case plugins::Verdict::Handled:
        mail.handled.MoveTo(sub_.done, true);
        break;
    case plugins::Verdict::NotHandled:
        mail.handled.MoveTo(sub_.failed, true);
        break;
    case plugins::Verdict::Failure:
        return;
    }
    // Stays false after a throw or a Failure verdict. The pass takes false with a non-empty
    // moveStep as a move never made and leaves it to the next pass.
    mail.moved = true;
}

} // namespace quillo::scanner
