#pragma once

// One mail of an archive's pass: its log lines, its hand-over to the plug-in, its log entry and
// its move by the verdict. The store may confirm a log entry or a move later (IMAP sends them
// without waiting); asking an entry for its identity waits for it and raises a refusal.

#include "quillo/David.h"
#include "quillo/scanner/Clock.h"
#include "quillo/scanner/HandOverRecord.h"
#include "quillo/scanner/ProcessArchive.h"

#include <QString>
#include <QStringList>

namespace quillo::scanner {

struct SubArchives {
    david::DavidArchive done;
    david::DavidArchive failed;
    david::DavidArchive log;
};

struct HandedOver {
    QString listedIdentity; // the mail's identity as the archive lists it: its record's key
    RecordedVerdict said;
    david::DavidEntry handled; // the mail logged and moved
    david::DavidEntry logEntry;
    QString logStep;
    QString moveStep;
    bool logSent = false;
    bool moved = false;
};

QString IdentityOf(const david::DavidEntry& entry);

class MailPass {
public:
    MailPass(const ArchiveJob& job, const SubArchives& subArchives, const Clock& clock)
        : job_(job), sub_(subArchives), clock_(clock) {}

    // Hands the mail over; `which` names it for the steps that follow.
    HandedOver handOver(const david::DavidEntry& entry, const QString& which) const;
    // A mail that stopped the scanner twice while it was handed over: "Fehler", without the plug-in.
    HandedOver refuse(const david::DavidEntry& entry, const QString& which, const QString& why) const;
    // What an earlier pass recorded of the mail, to be finished.
    HandedOver recover(const david::DavidEntry& entry, const OpenHandOver& open, const QString& which) const;

    // Sends the mail's log entry on its way, without waiting for the store's answer.
    void sendLogEntry(HandedOver& mail) const;
    // Moves the mail by its verdict; the store makes the move once the log entry is stored.
    void move(HandedOver& mail) const;

private:
    HandedOver prepare(const david::DavidEntry& entry, const QString& which, QStringList& lines,
                       plugins::MailHandOver* handOver) const;
    void setSteps(HandedOver& mail, const QString& which) const;

    const ArchiveJob& job_;
    const SubArchives& sub_;
    const Clock& clock_;
};

} // namespace quillo::scanner
