/*
 * Records, per archive and mail identity, how far a hand-over to the plug-in has come, so that a
 * later pass can take it up again. The state is a file of lines; open_ is its picture in memory,
 * changed only by the two callbacks given to record_. A mail's lines usually run begin, verdict,
 * ended, counted, with logged in between when its move was not confirmed; counted and abandoned
 * drop the mail from open_. The writing methods just append lines, while open() reads the picture
 * and compacts the file on the way.
 */
#include "quillo/scanner/HandOverRecord.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace quillo::scanner {
namespace {

// Settled lines kept before the file is compacted to the open hand-overs.
constexpr std::size_t kSettledLinesKept = 256;

std::string Utf8(const QString& text) {
    return text.toStdString();
}
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Failure is written as '?', which VerdictOf reads back as Failure.
char SignOf(plugins::Verdict verdict) {
    switch (verdict) {
    case plugins::Verdict::Handled:
        return '+';
    case plugins::Verdict::NotHandled:
        return '-';
    case plugins::Verdict::Failure:
        break;
    }
    return '?';
}

// An unexpected sign counts as Failure too, the one verdict that moves no mail.
plugins::Verdict VerdictOf(const std::string& sign) {
    return sign == "+"   ? plugins::Verdict::Handled
           : sign == "-" ? plugins::Verdict::NotHandled
                         : plugins::Verdict::Failure;
}

// h.verdict must be set. The number and order of these nine fields must match what read() takes
// from a verdict line.
LineRecord::Fields VerdictLine(const std::string& archive, const OpenHandOver& h) {
    const RecordedVerdict& v = *h.verdict;
    return {"verdict",
            archive,
            Utf8(h.identity),
            std::string(1, SignOf(v.verdict)),
            Utf8(v.answer),
            Utf8(v.subject),
            Utf8(v.logSubject),
            Utf8(v.logContent),
            std::to_string(v.logMark)};
}

} // namespace

// Both callbacks capture this, so the object must stay at its address as long as record_ may call
// them.
HandOverRecord::HandOverRecord(const std::filesystem::path& file)
    : record_(
          file, [this](const LineRecord::Fields& fields) { read(fields); }, [this] { open_.clear(); }) {}

// Lines take effect in file order. Only begin and verdict can open an entry; any other kind is
// ignored when its mail is not open.
void HandOverRecord::read(const LineRecord::Fields& f) {
    if (f.size() < 3)
        return; // not a line of this record
    const Key key{f[1], f[2]};
    const std::string& kind = f[0];
    if (kind == "begin") {
        OpenHandOver& h = open_[key];
        h.identity = Text(f[2]);
        // Counts the hand-overs begun without a verdict. At 2 the next pass refuses the mail
        // instead of handing it over a third time.
        if (!h.verdict)
            ++h.begins;
    } else if (kind == "verdict" && f.size() == 9) {
        OpenHandOver& h = open_[key];
        h.identity = Text(f[2]);
        // The verdict settles the begun hand-overs, so compaction writes no begin lines for this
        // mail.
        h.begins = 0;
        h.verdict =
            RecordedVerdict{VerdictOf(f[3]), Text(f[4]), Text(f[5]),
                            Text(f[6]),      Text(f[7]), static_cast<qint32>(std::atoi(f[8].c_str()))};
    } else if (const auto it = open_.find(key); it != open_.end()) {
        // An ended line sets logged as well, so an ended hand-over never looks as if its log entry
        // were still due.
        if (kind == "logged")
            it->second.logged = true;
        else if (kind == "ended")
            it->second.ended = it->second.logged = true;
        else if (kind == "counted" || kind == "abandoned")
            open_.erase(it);
    }
}

// What is settled goes; an open hand-over keeps the lines that say where it stands.
void HandOverRecord::compact(LineRecord::Step& step) {
    // Estimates the lines a rewrite would leave: one for the verdict or first begin, one for a
    // repeated begin, one for logged or ended. A mail begun twice and another with a verdict and
    // logged give 2 + 2 = 4, so the file is rewritten only once more than 260 lines were read.
    std::size_t openLines = 0;
    for (const auto& [key, h] : open_)
        openLines += 1 + std::size_t(h.begins > 1) + std::size_t(h.logged);
    if (step.linesRead() <= openLines + kSettledLinesKept)
        return;
    std::vector<LineRecord::Fields> lines;
    for (const auto& [key, h] : open_) {
        // The order lets read() rebuild the same state: logged and ended act only on an entry that
        // a verdict or begin line has opened before them.
        if (h.verdict)
            lines.push_back(VerdictLine(key.first, h));
        for (int i = 0; i < h.begins; ++i)
            lines.push_back({"begin", key.first, key.second});
        if (h.ended)
            lines.push_back({"ended", key.first, key.second});
        else if (h.logged)
            lines.push_back({"logged", key.first, key.second});
    }
    step.rewrite(lines);
}

QList<OpenHandOver> HandOverRecord::open(const QString& archive) {
    LineRecord::Step step(record_);
    compact(step);
    QList<OpenHandOver> result;
    const std::string name = Utf8(archive);
    // Keys sort by archive and then identity, and the empty identity sorts first, so the search
    // lands on the archive's first hand-over and the loop stops at the next archive name.
    for (auto it = open_.lower_bound({name, std::string()}); it != open_.end() && it->first.first == name;
         ++it)
        result << it->second;
    return result;
}

// Leaves open_ alone: a change reaches it only as a line passed to read().
void HandOverRecord::append(const LineRecord::Fields& fields) {
    LineRecord::Step step(record_);
    step.append(fields);
}

void HandOverRecord::begin(const QString& archive, const QString& identity) {
    append({"begin", Utf8(archive), Utf8(identity)});
}

void HandOverRecord::verdict(const QString& archive, const QString& identity,
                             const RecordedVerdict& verdict) {
    // A carrier for VerdictLine, which reads nothing of it but the identity and the verdict.
    OpenHandOver h;
    h.identity = identity;
    h.verdict = verdict;
    append(VerdictLine(Utf8(archive), h));
}

void HandOverRecord::logged(const QString& archive, const QString& identity) {
    append({"logged", Utf8(archive), Utf8(identity)});
}

void HandOverRecord::ended(const QString& archive, const QString& identity) {
    append({"ended", Utf8(archive), Utf8(identity)});
}

void HandOverRecord::abandoned(const QString& archive, const QString& identity) {
    append({"abandoned", Utf8(archive), Utf8(identity)});
}

// Finds the mails with an ended line but no counted line yet, those whose place in the done
// counter is still uncertain.
QStringList HandOverRecord::uncounted(const QString& archive) {
    QStringList identities;
    for (const OpenHandOver& h : open(archive))
        if (h.ended)
            identities << h.identity;
    return identities;
}

// Call this only after the done counter holds these mails: the counted lines drop them from the
// record, and no later pass would count them again.
void HandOverRecord::counted(const QString& archive, const QStringList& identities) {
    if (identities.isEmpty())
        return;
    LineRecord::Step step(record_);
    for (const QString& identity : identities)
        step.append({"counted", Utf8(archive), Utf8(identity)});
}

void HandOverRecord::sync() {
    record_.sync();
}

// Words a record error in German. Where a system call can be the cause, the system's own text is
// appended, but only if the error number is not 0; the refusals over file type, owner and
// permissions carry none.
QString HandOverRecordProblem(const RecordError& error) {
    const QString file = u"Übergabeprotokoll "_s + QString::fromStdString(error.file().string());
    const QString reason = error.systemError() != 0
                               ? u": "_s + QString::fromLocal8Bit(std::strerror(error.systemError()))
                               : QString();
    switch (error.step()) {
    case RecordError::Step::NotRegular:
        return file + u" ist keine gewöhnliche Datei und wird nicht verwendet"_s;
    case RecordError::Step::OtherOwner:
        return file + u" gehört einem anderen Benutzer und wird nicht verwendet"_s;
    case RecordError::Step::WritableByOthers:
        return file + u" darf von anderen geändert werden und wird nicht verwendet (chmod go-w)"_s;
    case RecordError::Step::FolderUntrusted:
        return file + u" liegt in "_s + QString::fromStdString(error.folder().string()) +
               u", das andere ändern dürfen; es wird nicht verwendet"_s;
    case RecordError::Step::Open:
        return file + u" kann nicht geöffnet werden"_s + reason;
    case RecordError::Step::Lock:
        return file + u" kann nicht gesperrt werden"_s + reason;
    case RecordError::Step::Read:
        return file + u" kann nicht gelesen werden"_s + reason;
    case RecordError::Step::Cut:
    case RecordError::Step::Write:
    case RecordError::Step::Rewrite:
        return file + u" kann nicht geschrieben werden"_s + reason;
    case RecordError::Step::Sync:
        return file + u" kann nicht gesichert werden"_s + reason;
    }
    return file + reason;
}

} // namespace quillo::scanner
