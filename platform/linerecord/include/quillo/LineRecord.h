#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo {

// Why a record step failed. Each owner words it in its own language (RecordError::Step, errno and
// the path say everything there is).
class RecordError : public std::runtime_error {
public:
    enum class Step {
        Open,
        Lock,
        Read,
        Write,
        Cut, // a line cut short by a crash could not be cut off
        Sync,
        Rewrite, // the compacted file could not replace the old one
        NotRegular,
        OtherOwner,
        WritableByOthers,
        FolderUntrusted, // `folder` could be changed by someone else (see FolderTrust.h)
    };
    RecordError(Step step, std::filesystem::path file, int systemError, std::filesystem::path folder = {});
    Step step() const { return step_; }
    const std::filesystem::path& file() const { return file_; }
    int systemError() const { return systemError_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    Step step_;
    std::filesystem::path file_;
    int systemError_;
    std::filesystem::path folder_;
};

// A durable record of lines that several processes of one user share: each step locks the file,
// reads what the others appended since, and appends its own lines whole or not at all. A line cut
// short by a crash is never read and is cut off before the next append. Fields are separated by
// tabs; any byte may stand in a field. Only a regular file of this user that nobody else may
// change, below folders only this user or root can change, is used.
//
// The owner keeps its own state, fed line by line through `read`; `restart` tells it to forget that
// state because the file is read anew from its start (another process compacted it). Compaction is
// the owner's choice: rewrite() replaces the file with the lines it still needs.
class LineRecord {
public:
    using Fields = std::vector<std::string>;
    using Reader = std::function<void(const Fields&)>;

    // Nothing is opened before the first step.
    LineRecord(std::filesystem::path file, Reader read, std::function<void()> restart);
    ~LineRecord();
    LineRecord(const LineRecord&) = delete;
    LineRecord& operator=(const LineRecord&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Holds the lock with everything appended so far read. Without the file (and `create` false)
    // it holds nothing and exists() is false.
    class Step {
    public:
        explicit Step(LineRecord& record, bool create = true);
        ~Step();
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;
        bool exists() const { return locked_; }
        // Read back at once, as every other line is.
        void append(const Fields& fields);
        // Puts exactly these lines in place of the file, durably; the owner's state is rebuilt
        // from them.
        void rewrite(const std::vector<Fields>& lines);
        // Lines appended since the last rewrite, by this process and others.
        std::size_t linesRead() const { return record_.lines_; }

    private:
        LineRecord& record_;
        bool locked_ = false;
    };

    // What was appended so far, on the disk.
    void sync();

private:
    bool open(bool create);
    void lock();
    void catchUp();
    void reset();

    std::filesystem::path file_;
    Reader read_;
    std::function<void()> restart_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    off_t readUpTo_ = 0;
    std::size_t lines_ = 0;
    bool unsynced_ = false;
};

} // namespace quillo
