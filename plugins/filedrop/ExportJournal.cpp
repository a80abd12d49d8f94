/*
 * Keeps a line file of which attachment of which mail was started, finished or ended, and answers
 * lookups from maps built out of those lines. The public methods never edit the maps themselves:
 * these change only in read() and forget(), the two callbacks handed to the LineRecord. Methods
 * that look up or append first open a LineRecord::Step and work inside it. All of that runs under
 * guarded(), which turns a RecordError into a FiledropError with a German text. Compaction
 * rewrites the file from the maps, so whatever read() does not take in is gone afterwards.
 */
#include "ExportJournal.h"

#include "FiledropError.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <sys/stat.h>
#include <vector>

namespace quillo::filedrop {
namespace {

// 30 days come to 2,592,000 seconds.
constexpr std::int64_t kKeptSeconds = std::int64_t{ExportJournal::kKeptDays} * 24 * 60 * 60;

// Compares the stopping point with the end of the text, so trailing characters count as failure:
// "12x" stops at the x and gives false.
template <class T> bool Number(const std::string& text, T& value) {
    return std::from_chars(text.data(), text.data() + text.size(), value).ptr == text.data() + text.size();
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// The order of the fields is a contract with read(), which picks them by index: an intent for
// attachment 2 of mail M gives "I", time, "2", size, "M", path. Changing it here alone would make
// existing journals unreadable.
LineRecord::Fields LineOf(char kind, std::int64_t time, const std::string& mail, std::size_t position,
                          const std::string& path, std::uint64_t size) {
    return {std::string(1, kind),
            std::to_string(time),
            std::to_string(position),
            std::to_string(size),
            mail,
            path};
}

[[noreturn]] void refused(const std::string& why) {
    throw FiledropError(FiledropError::PermissionDenied, why);
}

// Refusals for reasons of ownership or permission have no errno and always carry PermissionDenied;
// the steps that failed in a system call take their number from the errno kept in the RecordError.
[[noreturn]] void Failed(const RecordError& error) {
    const std::string file = "Exportjournal " + error.file().string();
    switch (error.step()) {
    case RecordError::Step::NotRegular:
        refused(file + " ist keine gewöhnliche Datei und wird nicht verwendet");
    case RecordError::Step::OtherOwner:
        refused(file +
                " gehört einem anderen Benutzer und wird nicht verwendet (es muss dem Benutzer gehören, der "
                "Quillo ausführt)");
    case RecordError::Step::WritableByOthers:
        refused(file + " darf von anderen geändert werden und wird nicht verwendet (chmod go-w)");
    case RecordError::Step::FolderUntrusted: {
        struct stat info {};
        // Root counts as an acceptable owner, so a folder of root's leads to the text about write
        // permission. The same text is used when stat fails and the owner stays unknown.
        const bool foreign =
            ::stat(error.folder().c_str(), &info) == 0 && info.st_uid != ::geteuid() && info.st_uid != 0;
        refused(
            "Der Ordner " + error.folder().string() + " über dem " + file +
            (foreign
                 ? " gehört einem anderen Benutzer, der das Journal ersetzen könnte; es wird nicht verwendet"
                 : " darf von anderen geändert werden, die das Journal ersetzen könnten; es wird nicht "
                   "verwendet (chmod go-w)"));
    }
    case RecordError::Step::Open:
        throw FiledropError::fromErrno(error.systemError(), file + ": kann nicht geöffnet werden");
    case RecordError::Step::Lock:
        throw FiledropError::fromErrno(error.systemError(), file + ": kann nicht gesperrt werden");
    case RecordError::Step::Read:
        throw FiledropError::fromErrno(error.systemError(), file + ": kann nicht gelesen werden");
    case RecordError::Step::Cut:
        throw FiledropError::fromErrno(error.systemError(), file + ": kann nicht gekürzt werden");
    case RecordError::Step::Write:
        throw FiledropError::fromErrno(error.systemError(), file + ": Schreiben");
    case RecordError::Step::Sync:
        throw FiledropError::fromErrno(error.systemError(), file + ": Sichern auf den Datenträger");
    case RecordError::Step::Rewrite:
        throw FiledropError::fromErrno(error.systemError(), file + ": kann nicht neu geschrieben werden");
    }
    // Reached only for a step without a case above; it also keeps the function from returning, as
    // its declaration promises.
    throw FiledropError::fromErrno(error.systemError(), file);
}

} // namespace

// Needs no return after the catch because Failed() always throws. Exceptions other than
// RecordError pass through unchanged.
template <class Work> auto ExportJournal::guarded(Work work) {
    try {
        return work();
    } catch (const RecordError& error) {
        Failed(error);
    }
}

// The map holds weak pointers, so it keeps no journal open: when the last holder lets go, the
// journal is destroyed and the next call makes a new one.
std::shared_ptr<ExportJournal> ExportJournal::Shared(const std::string& file) {
    static std::map<std::string, std::weak_ptr<ExportJournal>> open;
    if (auto journal = open[file].lock())
        return journal;
    // If this throws, the map entry stays an empty pointer and the next call simply tries again.
    auto journal = std::make_shared<ExportJournal>(file);
    open[file] = journal;
    return journal;
}

// record_ is declared last in the class, so the maps its callbacks fill exist before it and
// outlive it. The callbacks hold this, which ties them to the object's address.
ExportJournal::ExportJournal(std::string file)
    : file_(std::move(file)),
      record_(
          file_, [this](const LineRecord::Fields& fields) { read(fields); }, [this] { forget(); }) {
    guarded([&] {
        LineRecord::Step step(record_);
        struct stat info {};
        if (::stat(file_.c_str(), &info) == 0)
            device_ = info.st_dev;
        // Not forced: the file is rewritten on opening only if reading met a line worth dropping.
        compact(step, false);
    });
}

// Empties everything read() builds up, so that reading from the start again does not enter ended
// mails twice.
void ExportJournal::forget() {
    records_.clear();
    ended_.clear();
    expired_ = false;
}

void ExportJournal::read(const LineRecord::Fields& f) {
    std::int64_t time = 0;
    std::size_t position = 0;
    std::uint64_t size = 0;
    if (f.size() != 6 || f[0].size() != 1 || !Number(f[1], time) || !Number(f[2], position) ||
        !Number(f[3], size)) {
        // A malformed line is skipped, not an error; the flag lets the next compaction remove it
        // from the file.
        expired_ = true;
        return;
    }
    // Only flags the line. It is still entered below, and compact() decides by age what goes.
    if (time < Now() - kKeptSeconds)
        expired_ = true;
    // A later intent for the same mail and position replaces the earlier one and resets done. A
    // done mark without a known intent is ignored, so the order of lines matters.
    const auto key = std::make_pair(f[4], position);
    if (f[0] == "I")
        records_[key] = {Record{f[5], size, false}, time};
    else if (f[0] == "D" && records_.count(key))
        records_[key].first.done = true;
    else if (f[0] == "E")
        ended_.push_back(f[4]);
}

// Keeps what a hand-over cut short may still need: the mails not ended, younger than kKeptDays,
// and the newest ended ones.
void ExportJournal::compact(LineRecord::Step& step, bool always) {
    if (!always && !expired_)
        return;
    const std::int64_t oldest = Now() - kKeptSeconds;
    // ended_ runs from oldest to newest, so the tail is kept: of 70 ended mails the first 6 fall
    // away and 64 stay.
    const std::vector<std::string> keptEnded(
        ended_.size() > kEndedMailsKept ? ended_.end() - kEndedMailsKept : ended_.begin(), ended_.end());
    std::vector<LineRecord::Fields> lines;
    for (const auto& [key, value] : records_) {
        const auto& [record, time] = value;
        const bool ended = std::find(ended_.begin(), ended_.end(), key.first) != ended_.end();
        const bool keptAfterEnd = std::find(keptEnded.begin(), keptEnded.end(), key.first) != keptEnded.end();
        if (time < oldest || (ended && !keptAfterEnd))
            continue;
        // Written with its original time, so that rewriting does not make a record younger and let
        // it outlive its 30 days. The done mark must follow its intent, or read() would ignore it.
        lines.push_back(LineOf('I', time, key.first, key.second, record.path, record.size));
        if (record.done)
            lines.push_back(LineOf('D', time, key.first, key.second, record.path, 0));
    }
    // ended_ holds no times, so the marks get the present one; an old time would set expired_
    // again at the next reading. Their number limits them, not their age.
    for (const std::string& mail : keptEnded)
        lines.push_back(LineOf('E', Now(), mail, 0, std::string(), 0));
    step.rewrite(lines);
    struct stat info {};
    if (::stat(file_.c_str(), &info) == 0)
        device_ = info.st_dev;
}

// Returns a copy, which stays valid when the maps are later cleared or refilled. The lambda names
// its return type because nullopt and a Record would not deduce to one.
std::optional<ExportJournal::Record> ExportJournal::find(const std::string& mail, std::size_t position) {
    return guarded([&]() -> std::optional<Record> {
        LineRecord::Step step(record_);
        const auto it = records_.find({mail, position});
        if (it == records_.end())
            return std::nullopt;
        return it->second.first;
    });
}

void ExportJournal::intend(const std::string& mail, std::size_t position, const std::string& path,
                           std::uint64_t size, bool durable) {
    guarded([&] {
        LineRecord::Step step(record_);
        step.append(LineOf('I', Now(), mail, position, path, size));
        // Synced within the step, so a failing sync reaches the caller before it begins the
        // export.
        if (durable)
            record_.sync();
    });
}

void ExportJournal::markDone(const std::string& mail, std::size_t position) {
    guarded([&] {
        LineRecord::Step step(record_);
        const auto it = records_.find({mail, position});
        // The path is there for completeness of the line; read() takes only mail and position from
        // a done mark, so an empty one does no harm.
        step.append(LineOf('D', Now(), mail, position,
                           it == records_.end() ? std::string() : it->second.first.path, 0));
    });
}

void ExportJournal::markEnded(const std::string& mail) {
    guarded([&] {
        LineRecord::Step step(record_);
        step.append(LineOf('E', Now(), mail, 0, std::string(), 0));
        // Waits for twice the kept number, so the file is not rewritten for every mail: the 129th
        // ended mail triggers it, and 64 are kept.
        if (ended_.size() > 2 * kEndedMailsKept)
            compact(step, true);
    });
}

// Opens no step, since it neither consults the maps nor adds a line.
void ExportJournal::sync() {
    guarded([&] { record_.sync(); });
}

} // namespace quillo::filedrop
