#include "quillo/scanner/ProcessArchive.h"

#include "MailHandOver.h"

#include "quillo/David.h"
#include "quillo/scanner/HandOverRecord.h"
#include "quillo/scanner/MailFailures.h"
#include "quillo/scanner/ProgramName.h"
#include "quillo/stop_request.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <exception>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {

namespace {

using namespace quillo::david;

// Log entries and moves whose confirmation is asked for only this many mails later: more than the
// store sends as one command, so that a set's answer has arrived when its first mail is asked.
constexpr std::size_t kConfirmedLater = 96;
// Verdicts put on the disk together; a power loss in between costs at most these hand-overs again.
constexpr int kVerdictsSyncedTogether = 32;

const QString kStoppedTwice =
    u"Quillo wurde zweimal beendet, während diese Mail an das Plugin übergeben wurde; "
    "sie wird nicht mehr übergeben."_s;

bool ArchiveExists(const DavidConnection& connection, const QString& name) {
    try {
        return !connection.OpenArchive(name.toStdString()).ArchiveId().empty();
    } catch (const std::exception&) {
        return false;
    }
}

// "Erledigt" gives "Erledigt{Erledigt}": the folder is the first eight characters without blanks.
void CreateSubArchive(const DavidArchive& parent, const QString& name) {
    const QString folder = name.left(8).remove(u' ');
    parent.NewSubArchive((name + u'{' + folder + u'}').toStdString()).CompleteCreation();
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
    return connection.OpenArchive(path.toStdString());
}

void LogoffQuietly(const DavidConnection& connection) {
    try {
        if (connection)
            connection.Logoff();
    } catch (const std::exception&) {
    }
}

// One archive's pass: what an earlier pass left open is finished first, then every other mail is
// handed over in list order. Log entries and moves are confirmed a while later (the store may send
// them without waiting); a mail counts once both are.
class ArchivePass {
public:
    ArchivePass(const ArchiveJob& job, const SubArchives& sub, const Clock& clock, ArchiveOutcome& outcome)
        : job_(job), mails_(job, sub, clock), clock_(clock), outcome_(outcome) {}

    QString step = u"bei der Anmeldung"_s;
    qint32 otherKinds = 0;
    ArchiveTally tally;    // of the mails listed in this pass
    ArchiveTally finished; // of hand-overs of earlier passes whose mails had left the list

    void run(const DavidEntryList& entries, qint32 total) {
        QHash<QString, OpenHandOver> open;
        if (job_.record) {
            step = u"beim Abgleich unterbrochener Übergaben"_s;
            for (const OpenHandOver& h : job_.record->open(job_.archive))
                open.insert(h.identity, h);
        }
        QList<QString> identities(total);
        if (!open.isEmpty()) {
            for (qint32 i = 0; i < total; ++i)
                identities[i] = IdentityOf(entries.Item(i));
            recoverGone(open, QSet<QString>(identities.cbegin(), identities.cend()));
        }
        int sinceSync = 0;
        // A stop request ends the pass between two mails, never inside one.
        for (qint32 i = 0; i < total && !qc_stop_requested(); ++i) {
            step = u"bei Eintrag %1 von %2"_s.arg(i + 1).arg(total);
            const DavidEntry entry = entries.Item(i);
            if (entry.Kind() != MailKind) {
                ++otherKinds;
                ++outcome_.count;
                continue;
            }
            HandedOver mail;
            if (job_.record) {
                const QString identity = identities[i].isEmpty() ? IdentityOf(entry) : identities[i];
                const auto earlier = open.constFind(identity);
                if (earlier != open.cend() && earlier->ended) {
                    countEarlier(*earlier); // its count was cut short; a mail that stays waits a pass
                    continue;
                }
                if (earlier != open.cend() && earlier->verdict) {
                    mail = mails_.recover(entry, *earlier, step);
                } else if (earlier != open.cend() && earlier->begins >= 2) {
                    mail = mails_.refuse(entry, step, kStoppedTwice);
                    job_.record->verdict(job_.archive, identity, mail.said);
                } else {
                    job_.record->begin(job_.archive, identity);
                    // A failure of the store (a lost connection) or a stop request cuts the work
                    // short: what came of it says nothing about the mail, which is handed over
                    // anew, never taken for a hand-over that stopped the scanner. Only a scanner
                    // that dies leaves a begun hand-over open.
                    try {
                        mail = mails_.handOver(entry, step);
                    } catch (const std::exception&) {
                        abandonQuietly(identity);
                        throw;
                    }
                    if (qc_stop_requested() && mail.said.verdict != plugins::Verdict::Handled) {
                        job_.record->abandoned(job_.archive, identity);
                        break;
                    }
                    job_.record->verdict(job_.archive, identity, mail.said);
                }
                mail.listedIdentity = identity;
                if (++sinceSync == kVerdictsSyncedTogether) {
                    job_.record->sync();
                    sinceSync = 0;
                }
            } else {
                mail = mails_.handOver(entry, step);
            }
            send(mail);
        }
        while (!unconfirmed_.empty())
            confirmOldest();
        if (job_.record)
            job_.record->sync();
    }

    // After a failure: what the store can still confirm counts now; the rest is finished from the
    // record at the next pass.
    void confirmWhatCan() {
        for (HandedOver& mail : unconfirmed_) {
            try {
                confirm(mail);
            } catch (const std::exception&) {
            }
        }
        unconfirmed_.clear();
        try {
            if (job_.record)
                job_.record->sync();
        } catch (const std::exception&) {
        }
    }

private:
    // The failure that stopped the hand-over is the one to tell, not this one's.
    void abandonQuietly(const QString& identity) {
        try {
            job_.record->abandoned(job_.archive, identity);
        } catch (const std::exception&) {
        }
    }

    // Hand-overs whose mails have left the archive since: the store finished their moves.
    void recoverGone(const QHash<QString, OpenHandOver>& open, const QSet<QString>& listed) {
        for (const OpenHandOver& h : open) {
            if (listed.contains(h.identity))
                continue;
            if (h.ended) {
                countEarlier(h);
            } else if (h.verdict) {
                HandedOver mail;
                mail.listedIdentity = h.identity;
                mail.said = *h.verdict;
                count(mail, false);
            } else {
                job_.record->abandoned(job_.archive, h.identity); // gone before it had a verdict
            }
        }
    }

    // Kept for confirmation before anything is sent: a failure on the way still leaves the record
    // saying how far the mail got.
    void send(HandedOver& handed) {
        unconfirmed_.push_back(std::move(handed));
        HandedOver& mail = unconfirmed_.back();
        step = mail.logStep;
        mails_.sendLogEntry(mail);
        if (!mail.moveStep.isEmpty()) {
            step = mail.moveStep;
            mails_.move(mail);
        }
        if (unconfirmed_.size() > kConfirmedLater)
            confirmOldest();
    }

    void confirmOldest() {
        confirm(unconfirmed_.front());
        unconfirmed_.pop_front();
    }

    void confirm(HandedOver& mail) {
        if (!mail.logSent)
            return;
        if (mail.logEntry) {
            step = mail.logStep;
            IdentityOf(mail.logEntry);
            mail.logEntry = DavidEntry();
        }
        if (!mail.moveStep.isEmpty()) {
            try {
                if (!mail.moved)
                    throw std::runtime_error("never made"); // the next pass makes it
                step = mail.moveStep;
                IdentityOf(mail.handled);
            } catch (...) {
                // The move the next pass makes must not bring a second log entry.
                if (job_.record)
                    job_.record->logged(job_.archive, mail.listedIdentity);
                throw;
            }
        }
        count(mail, true);
    }

    void count(const HandedOver& mail, bool listed) {
        ++outcome_.count;
        if (job_.record) {
            job_.record->ended(job_.archive, mail.listedIdentity);
            outcome_.counted << mail.listedIdentity;
        }
        ArchiveTally& into = listed ? tally : finished;
        const MailFailure failure{clock_.now(), mail.said.subject, false, mail.said.answer};
        switch (mail.said.verdict) {
        case plugins::Verdict::Handled:
            ++into.handled;
            break;
        case plugins::Verdict::NotHandled:
            ++into.failed;
            tally.pluginFailure = mail.said.answer;
            ReportMailFailure(job_.archive, failure, tally);
            break;
        case plugins::Verdict::Failure:
            tally.pluginFailure = mail.said.answer;
            ReportMailFailure(job_.archive, {failure.when, failure.subject, true, failure.answer}, tally);
            break;
        }
    }

    // Ended by a pass that stopped before the done counter held it: counted now, told then.
    void countEarlier(const OpenHandOver& h) {
        ++outcome_.count;
        outcome_.counted << h.identity;
    }

    const ArchiveJob& job_;
    MailPass mails_;
    const Clock& clock_;
    ArchiveOutcome& outcome_;
    std::deque<HandedOver> unconfirmed_;
};

} // namespace

ArchiveOutcome ProcessArchive(const ArchiveJob& job, Ui& ui, const Clock& clock) {
    ArchiveOutcome outcome;
    qint32 total = 0;    // entries in the archive's snapshot
    bool listed = false; // whether `total` is known
    SubArchives sub;
    ArchivePass pass(job, sub, clock, outcome);
    DavidConnection connection;
    try {
        const DvISEApi api = DvISEApi::Create();
        api.SetPreLogonOption(1);
        connection = api.Logon();

        pass.step = u"beim Öffnen des Archivs"_s;
        if (!ArchiveExists(connection, job.archive)) {
            ui.tell(u"Ein David-Archiv mit dem Namen "_s + job.archive + u" gibt es nicht"_s, kProgramName);
            LogoffQuietly(connection);
            return {kArchiveMissing, QString(), {}};
        }
        const DavidArchive archive = connection.OpenArchive(job.archive.toStdString());
        pass.step = u"bei den Unterarchiven"_s;
        sub.done = EnsureSubArchive(connection, archive, job.archive, u"Erledigt"_s, ui);
        sub.failed = EnsureSubArchive(connection, archive, job.archive, u"Fehler"_s, ui);
        sub.log = EnsureSubArchive(connection, archive, job.archive, u"Log"_s, ui);

        pass.step = u"beim Lesen der Einträge"_s;
        // A snapshot: moving a mail does not shift the indices.
        const DavidEntryList entries = archive.GetEntries(EntrySelector);
        total = entries.Count();
        listed = true;
        pass.run(entries, total);
        pass.step = u"bei der Abmeldung"_s;
        connection.Logoff();
    } catch (const RecordError& error) {
        outcome.failure =
            job.archive + u": abgebrochen "_s + pass.step + u": "_s + HandOverRecordProblem(error);
        pass.confirmWhatCan();
        LogoffQuietly(connection);
    } catch (const std::exception& error) {
        outcome.failure = job.archive + u": abgebrochen "_s + pass.step + u": "_s +
                          QString::fromUtf8(error.what()).simplified();
        pass.confirmWhatCan();
        LogoffQuietly(connection);
    }
    ArchiveTally tally = pass.tally;
    // A pass stopped early leaves the rest of the snapshot where it was, too; before the list was
    // read, how many wait is unknown.
    tally.left = listed ? total - pass.otherKinds - tally.handled - tally.failed : ArchiveTally::Unknown;
    tally.handled += pass.finished.handled;
    tally.failed += pass.finished.failed;
    if (job.tally)
        *job.tally = tally;
    return outcome;
}

} // namespace quillo::scanner
