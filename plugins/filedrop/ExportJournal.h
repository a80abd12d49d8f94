#pragma once

#include "Fd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

namespace quillo::filedrop {

// What was exported of which mail, so that a mail handed over again after an interruption (a
// killed scanner, a power loss, a dropped connection, a failed move) exports nothing twice and
// still exports what is missing. An append-only file of lines: an intent (mail, attachment
// position, final path, size) written before each export, a done mark after it. Records older
// than kKeptDays are dropped when the file is opened. Several processes share the file: each step
// locks it, reads what the others appended since, and appends its own line whole or not at all.
// Only a file of the user that nobody else may change is used (RecordPlace.h).
class ExportJournal {
public:
    static constexpr int kKeptDays = 30;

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
    // What was written so far, on the disk.
    void sync();
    dev_t device() const { return device_; }

private:
    class Step;

    void open();
    void lock();
    void catchUp();
    void forgetExpired();
    void append(char kind, const std::string& mail, std::size_t position, const std::string& path,
                std::uint64_t size);
    void rewrite();

    std::string file_;
    Fd fd_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t read_ = 0;     // the lines read so far end here
    bool stale_ = false; // lines that a rewrite would drop were read
    bool unsynced_ = false;
    std::map<std::pair<std::string, std::size_t>, std::pair<Record, std::int64_t>> records_;
};

} // namespace quillo::filedrop
