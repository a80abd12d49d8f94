#pragma once

#include <quillo/LineRecord.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace quillo::filedrop {

// What was exported of which mail, so that a mail handed over again after an interruption (a
// killed scanner, a power loss) exports nothing twice and still exports what is missing. Lines of
// a shared LineRecord: an intent (mail, attachment position, final path, size) written before each
// export, a done mark after it, and an end mark once the mail's hand-over is through. The host
// records every verdict, so an ended mail is never handed over again once the host's record is on
// the disk, which it is within kEndedMailsKept mails: older ended mails are compacted away, as are
// records older than kKeptDays. Only a file of the user that nobody else may change is used.
class ExportJournal {
public:
    static constexpr int kKeptDays = 30;
    static constexpr std::size_t kEndedMailsKept = 64;

    struct Record {
        std::string path;
        std::uint64_t size = 0;
        bool done = false;
    };

    // Opens (or makes, private to the user) the journal file; its folder must exist. Throws
    // FiledropError.
    explicit ExportJournal(std::string file);
    // The one journal of this process for the file, shared by the plug-in instances.
    static std::shared_ptr<ExportJournal> Shared(const std::string& file);

    const std::string& file() const { return file_; }
    std::optional<Record> find(const std::string& mail, std::size_t position);
    // Written before the export; on the disk before it returns where `durable` asks for it.
    void intend(const std::string& mail, std::size_t position, const std::string& path, std::uint64_t size,
                bool durable);
    void markDone(const std::string& mail, std::size_t position);
    // The mail's hand-over is through: its lines may go.
    void markEnded(const std::string& mail);
    // What was written so far, on the disk.
    void sync();
    dev_t device() const { return device_; }

private:
    void read(const LineRecord::Fields& fields);
    void forget();
    void compact(LineRecord::Step& step, bool always);
    template <class Work> auto guarded(Work work);

    std::string file_;
    dev_t device_ = 0;
    std::map<std::pair<std::string, std::size_t>, std::pair<Record, std::int64_t>> records_;
    std::deque<std::string> ended_; // the mails ended, oldest first
    bool expired_ = false;          // lines that compaction would drop were read
    LineRecord record_;
};

} // namespace quillo::filedrop
