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
// than kKeptDays are dropped when the file is opened. One process at a time: the file is locked.
class ExportJournal {
public:
    static constexpr int kKeptDays = 30;

    struct Record {
        std::string path;
        std::uint64_t size = 0;
        bool done = false;
    };

    // Opens (or makes, with its folders, private to the user) the journal file. Throws FiledropError.
    explicit ExportJournal(std::string file);
    // The journal in the user's state folder ($XDG_STATE_HOME, else ~/.local/state).
    static std::string DefaultFile();
    // The one journal of this process for the file: plug-in instances share it, as the lock
    // would keep a second one out.
    static std::shared_ptr<ExportJournal> Shared(const std::string& file);

    std::optional<Record> find(const std::string& mail, std::size_t position) const;
    // Written before the export; on the disk before it returns where `durable` asks for it.
    void intend(const std::string& mail, std::size_t position, const std::string& path, std::uint64_t size,
                bool durable);
    void markDone(const std::string& mail, std::size_t position);
    // What was written so far, on the disk.
    void sync();
    dev_t device() const { return device_; }

private:
    void load();
    void append(char kind, const std::string& mail, std::size_t position, const std::string& path,
                std::uint64_t size);
    void rewrite();

    std::string file_;
    Fd fd_;
    dev_t device_ = 0;
    bool unsynced_ = false;
    std::map<std::pair<std::string, std::size_t>, std::pair<Record, std::int64_t>> records_;
};

} // namespace quillo::filedrop
