#include "quillo/scanner/ProcessArchive.h"

#include "quillo/David.h"
#include "quillo/PluginCalls.h"
#include "quillo/scanner/MailFailures.h"
#include "quillo/scanner/MailLog.h"
#include "quillo/scanner/ProgramName.h"
#include "quillo/scanner/ValueText.h"
#include "quillo/stop_request.h"

#include <deque>
#include <exception>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

namespace {

using namespace quillo::david;

// Log entries and moves whose confirmation is asked for only this many mails later: more than the
// store sends as one command, so that a set's answer has arrived when its first mail is asked.
constexpr std::size_t kConfirmedLater = 96;

std::string Utf8(const QString& text) {
    return text.toStdString();
}
QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

bool ArchiveExists(const DavidConnection& connection, const QString& name) {
    try {
        return !connection.OpenArchive(Utf8(name)).ArchiveId().empty();
    } catch (const std::exception&) {
        return false;
    }
}

// "Erledigt" gives "Erledigt{Erledigt}": the folder is the first eight characters without blanks.
void CreateSubArchive(const DavidArchive& parent, const QString& name) {
    const QString folder = name.left(8).remove(u' ');
    parent.NewSubArchive(Utf8(name + u'{' + folder + u'}')).CompleteCreation();
}

DavidArchive EnsureSubArchive(const DavidConnection& connection, const DavidArchive& parent,
                              const QString& archive, const QString& name, Ui& ui) {
    const QString path = archive + u'/' + name;
    if (!ArchiveExists(connection, path)) {
        // A failed creation shows up in the test that follows, as missing rights usually do.
        try {
            CreateSubArchive(parent, name);
        } catch (const std::exception&) {
        }
        if (!ArchiveExists(connection, path)) {
            ui.ask(u"Archiv "_s + path + u" konnte nicht angelegt werden"_s, u"DvArchiv Rechte Problem?"_s,
                   Icon::Critical, Buttons::YesNo);
            ui.end();
        }
    }
    return connection.OpenArchive(Utf8(path));
}

// The entry is stored at the store's next use, and its answer may arrive later still: asking for
// its identity waits for it and raises a refusal.
DavidEntry WriteLogEntry(const DavidArchive& log, const QString& subject, const QString& content,
                         std::int32_t mark) {
    const DavidEntry entry = log.NewEntry(MailKind);
    entry.SetSubject(Utf8(subject));
    entry.Save();
    entry.Fields().Item(FieldLogMark).SetValue(Value(mark));
    entry.Save();
    entry.SetContent(Utf8(content));
    entry.Save();
    return entry;
}

QString IdentityOf(const DavidEntry& entry) {
    return FromUtf8(entry.Fields().Item(FieldMailIdentity).GetValue().toText());
}

void LogoffQuietly(const DavidConnection& connection) {
    try {
        if (connection)
            connection.Logoff();
    } catch (const std::exception&) {
    }
}

struct SubArchives {
    DavidArchive done;
    DavidArchive failed;
    DavidArchive log;
};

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

QString FieldText(const DavidFieldList& fields, std::int32_t fieldId) {
    return RegionalValueText(fields.Item(fieldId).GetValue());
}

// One mail handed over: what the plug-in said, its log entry, and its move while that waits for
// its confirmation.
struct HandedOver {
    plugins::Verdict verdict = plugins::Verdict::Failure;
    QString answer;
    QString subject;
    QString heading;
    QStringList logLines;
    DavidEntry handled; // the mail logged and moved
    QString identity;   // where it was, as the next list would show it
    DavidEntry logEntry;
    QString logStep;
    QString moveStep;
    bool moved = false;
};

class MailPass {
public:
    MailPass(const ArchiveJob& job, const SubArchives& subArchives, const Clock& clock)
        : job_(job), sub_(subArchives), clock_(clock) {}

    // Hands the mail over; `which` names it for the steps that follow.
    HandedOver handOver(const DavidEntry& entry, const QString& which) const {
        HandedOver mail;
        const DavidFieldList fields = entry.Fields();
        const DavidAttachmentList attachments = entry.EntryAttachments();
        plugins::MailHandOver handOver;
        const std::int32_t count = attachments.Count();
        const QString fileBase = count > 0 ? FieldText(fields, FieldFileBase) : QString();
        for (std::int32_t n = 1; n <= count; ++n) {
            handOver.attachmentsRealName << FromUtf8(attachments.Item(n - 1).AttachmentName());
            handOver.attachmentsDavidName << AttachmentPath(fileBase, n);
        }

        mail.heading = LogHeading(job_.plugin.Name, job_.plugin.Version);
        QStringList& lines = mail.logLines;
        lines << mail.heading;
        lines << LogLine(kSenderLabel, [&] { return FieldText(fields, FieldSender); });
        lines << LogLine(kSentLabel, [&] { return FieldText(fields, FieldSentTime); });
        lines << LogLine(kSubjectLabel, [&] { return mail.subject = FromUtf8(entry.Subject()); });
        lines << attachmentsLine(attachments, count);
        lines << QString::fromUtf16(kProcessedLabel) + RegionalDateTimeText(DateTimeFromLocal(clock_.now()));

        // An unreadable body reaches the plug-in as empty text, never as the previous mail's.
        handOver.mailHtml = ReadOrEmpty([&] { return FieldText(fields, FieldHtmlBody); });
        handOver.mailText = ReadOrEmpty([&] { return FieldText(fields, FieldTextBody); });
        // The plug-in may hand back another mail object: that one is logged and moved.
        quillo::component::Object handled = entry.object();
        const QString result =
            plugins::HandOverMail(job_.plugin.Instance, job_.plugin.Name, handOver, handled, job_.targetDir);
        lines << QString::fromUtf16(kResultLabel) + plugins::messageOf(result);
        mail.answer = plugins::messageOf(result);
        mail.verdict = plugins::verdictOf(result);
        mail.handled = DavidEntry(handled);
        mail.logStep = which + u", Protokolleintrag in "_s + job_.archive + u"/Log"_s;
        const LogEntryKind kind = logEntryOf(mail.verdict);
        if (kind.target)
            mail.moveStep = which + u", Verschieben nach "_s + job_.archive + u'/' + kind.targetName;
        return mail;
    }

    // Sends the mail's log entry on its way, without waiting for the store's answer.
    void sendLogEntry(HandedOver& mail, QString& step) const {
        step = mail.logStep;
        const LogEntryKind kind = logEntryOf(mail.verdict);
        mail.logEntry =
            WriteLogEntry(sub_.log, mail.heading + kind.outcome, JoinLogLines(mail.logLines), kind.mark);
        mail.logLines.clear();
        // Stores the log entry, too: a failure to send it is the log entry's.
        mail.identity = IdentityOf(mail.handled);
    }

    // Moves the mail by the verdict; the store makes the move once the log entry is stored. A mail
    // whose move is asked for goes into *moving, to be taken out once the move is confirmed.
    void move(HandedOver& mail, QString& step, MovesInDoubt* moving) const {
        const LogEntryKind kind = logEntryOf(mail.verdict);
        if (!kind.target)
            return;
        step = mail.moveStep;
        moving->insert(mail.identity, mail.verdict);
        mail.handled.MoveTo(*kind.target, true);
        mail.moved = true;
    }

private:
    template <class Read> static QString ReadOrEmpty(Read read) {
        try {
            return read();
        } catch (const std::exception&) {
            return QString();
        }
    }

    struct LogEntryKind {
        QString outcome;
        std::int32_t mark;
        const DavidArchive* target; // none: the mail stays
        QString targetName;
    };
    LogEntryKind logEntryOf(plugins::Verdict verdict) const {
        switch (verdict) {
        case plugins::Verdict::Handled:
            return {u" Ok"_s, 0, &sub_.done, u"Erledigt"_s};
        case plugins::Verdict::NotHandled:
            return {u" Fehler"_s, 2, &sub_.failed, u"Fehler"_s};
        case plugins::Verdict::Failure:
            break;
        }
        return {u" Fehler"_s, 2, nullptr, QString()};
    }

    static QString attachmentsLine(const DavidAttachmentList& attachments, std::int32_t count) {
        QStringList texts;
        for (std::int32_t n = 0; n < count; ++n)
            texts << LogLine(u"", [&] { return FromUtf8(attachments.Item(n).AttachmentText()); });
        return AttachmentsLine(texts);
    }

    const ArchiveJob& job_;
    const SubArchives& sub_;
    const Clock& clock_;
};

// Counts the mails in doubt that the list no longer holds: the store finished their moves.
ArchiveTally CountFinishedMoves(const DavidEntryList& entries, qint32 total, MovesInDoubt& inDoubt) {
    for (qint32 i = 0; i < total; ++i)
        inDoubt.remove(IdentityOf(entries.Item(i)));
    ArchiveTally finished;
    for (const plugins::Verdict verdict : std::as_const(inDoubt))
        ++(verdict == plugins::Verdict::Handled ? finished.handled : finished.failed);
    inDoubt.clear();
    return finished;
}

} // namespace

ArchiveOutcome ProcessArchive(const ArchiveJob& job, Ui& ui, const Clock& clock) {
    ArchiveOutcome outcome;
    ArchiveTally tally;
    qint32 total = 0;      // entries in the archive's snapshot
    qint32 otherKinds = 0; // entries that are no mail stay, but are not left over
    bool listed = false;   // whether `total` is known
    QString step = u"bei der Anmeldung"_s;
    MovesInDoubt moving;   // the mails whose moves are under way
    ArchiveTally finished; // moves of earlier passes the store finished
    DavidConnection connection;
    try {
        const DvISEApi api = DvISEApi::Create();
        api.SetPreLogonOption(1);
        connection = api.Logon();

        step = u"beim Öffnen des Archivs"_s;
        if (!ArchiveExists(connection, job.archive)) {
            ui.tell(u"Ein David-Archiv mit dem Namen "_s + job.archive + u" gibt es nicht"_s, kProgramName);
            LogoffQuietly(connection);
            return {kArchiveMissing, QString()};
        }
        const DavidArchive archive = connection.OpenArchive(Utf8(job.archive));
        step = u"bei den Unterarchiven"_s;
        SubArchives sub;
        sub.done = EnsureSubArchive(connection, archive, job.archive, u"Erledigt"_s, ui);
        sub.failed = EnsureSubArchive(connection, archive, job.archive, u"Fehler"_s, ui);
        sub.log = EnsureSubArchive(connection, archive, job.archive, u"Log"_s, ui);

        step = u"beim Lesen der Einträge"_s;
        // A snapshot: moving a mail does not shift the indices.
        const DavidEntryList entries = archive.GetEntries(EntrySelector);
        total = entries.Count();
        listed = true;
        if (job.movesInDoubt && !job.movesInDoubt->isEmpty()) {
            step = u"beim Abgleich unterbrochener Verschiebungen"_s;
            finished = CountFinishedMoves(entries, total, *job.movesInDoubt);
            outcome.count += finished.handled + finished.failed;
        }
        MailPass pass(job, sub, clock);
        const auto count = [&](const HandedOver& mail) {
            ++outcome.count; // only now: its log entry is written and it has moved
            switch (mail.verdict) {
            case plugins::Verdict::Handled:
                ++tally.handled;
                break;
            case plugins::Verdict::NotHandled:
                ++tally.failed;
                tally.pluginFailure = mail.answer;
                ReportMailFailure(job.archive, {clock.now(), mail.subject, false, mail.answer}, tally);
                break;
            case plugins::Verdict::Failure:
                tally.pluginFailure = mail.answer;
                ReportMailFailure(job.archive, {clock.now(), mail.subject, true, mail.answer}, tally);
                break;
            }
        };
        // The store may confirm a log entry or a move later: IMAP sends them without waiting, makes
        // the move only once the log entry is stored, and reads the answers while the next mails are
        // worked on. A mail counts once asking its log entry and then the mail for their places
        // succeeds, which raises a refusal under that mail's own step. Asked a while later, the
        // answers are there; at the end of the pass, the rest.
        std::deque<HandedOver> unconfirmed;
        const auto confirmOldest = [&] {
            HandedOver& mail = unconfirmed.front();
            step = mail.logStep;
            IdentityOf(mail.logEntry);
            if (mail.moved) {
                step = mail.moveStep;
                IdentityOf(mail.handled);
                moving.remove(mail.identity);
            }
            count(mail);
            unconfirmed.pop_front();
        };
        // A stop request ends the pass between two mails, never inside one.
        for (qint32 i = 0; i < total && !qc_stop_requested(); ++i) {
            step = u"bei Eintrag %1 von %2"_s.arg(i + 1).arg(total);
            const DavidEntry entry = entries.Item(i);
            if (entry.Kind() != MailKind) {
                ++otherKinds;
                ++outcome.count;
                continue;
            }
            HandedOver mail = pass.handOver(entry, step);
            pass.sendLogEntry(mail, step);
            pass.move(mail, step, &moving);
            unconfirmed.push_back(std::move(mail));
            if (unconfirmed.size() > kConfirmedLater)
                confirmOldest();
        }
        while (!unconfirmed.empty())
            confirmOldest();
        step = u"bei der Abmeldung"_s;
        connection.Logoff();
    } catch (const std::exception& error) {
        outcome.failure =
            job.archive + u": abgebrochen "_s + step + u": "_s + QString::fromUtf8(error.what()).simplified();
        LogoffQuietly(connection);
        if (job.movesInDoubt)
            job.movesInDoubt->insert(moving);
    }
    // A pass stopped early leaves the rest of the snapshot where it was, too; before the list was
    // read, how many wait is unknown.
    tally.left = listed ? total - otherKinds - tally.handled - tally.failed : ArchiveTally::Unknown;
    tally.handled += finished.handled;
    tally.failed += finished.failed;
    if (job.tally)
        *job.tally = tally;
    return outcome;
}

} // namespace quillo::scanner
