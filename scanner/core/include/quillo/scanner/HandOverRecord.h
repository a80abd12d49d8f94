#pragma once

// Every hand-over of a mail to its plug-in, from its start to its count, in a file beside the
// control file: a mail is handed over once, logged once and counted once, whatever stops a pass
// (a failed log entry or move, a lost connection, a killed or crashed scanner). Several scanners
// of one store share it safely; it compacts itself to the hand-overs still open.
//
// The lines of one hand-over, all keyed by archive and the mail's identity in it:
//   begin    before the plug-in is called
//   verdict  what it said, with the log entry to write and where the mail goes
//   logged   the log entry is stored (written only when the move did not follow at once)
//   ended    log entry and move are done: the mail left the archive, or stays by its verdict
//   counted  the done counter holds it
//   abandoned  a stop request or a failure of the store cut the work short: handed over anew

#include "quillo/PluginCalls.h"

#include <quillo/LineRecord.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace quillo::scanner {

struct RecordedVerdict {
    plugins::Verdict verdict = plugins::Verdict::Failure;
    QString answer;  // the result text without its first character
    QString subject; // the mail's, for the journal line
    QString logSubject;
    QString logContent;
    qint32 logMark = 0;
};

// One hand-over that is not yet counted.
struct OpenHandOver {
    QString identity;
    int begins = 0; // begun without a verdict since
    std::optional<RecordedVerdict> verdict;
    bool logged = false;
    bool ended = false;
};

class HandOverRecord {
public:
    static constexpr const char* FileName = "Quillo.handovers";

    explicit HandOverRecord(const std::filesystem::path& file);

    // The archive's hand-overs as the file says now (others may have appended).
    QList<OpenHandOver> open(const QString& archive);

    // Each is in the file when it returns; it reaches the disk at the next sync(), which the pass
    // asks for before the moves that depend on it and at its end.
    void begin(const QString& archive, const QString& identity);
    void verdict(const QString& archive, const QString& identity, const RecordedVerdict& verdict);
    void logged(const QString& archive, const QString& identity);
    void ended(const QString& archive, const QString& identity);
    void abandoned(const QString& archive, const QString& identity);
    // The ended hand-overs of the archive that the done counter does not hold yet.
    QStringList uncounted(const QString& archive);
    void counted(const QString& archive, const QStringList& identities);
    void sync();

private:
    using Key = std::pair<std::string, std::string>;
    void read(const LineRecord::Fields& fields);
    void append(const LineRecord::Fields& fields);
    void compact(LineRecord::Step& step);

    std::map<Key, OpenHandOver> open_;
    LineRecord record_;
};

// Failures of the record, worded for the journal.
QString HandOverRecordProblem(const RecordError& error);

} // namespace quillo::scanner
