/*
 * Keeps a file of tab-separated lines that several processes append to under an flock. A Step
 * opens the file if needed, takes the lock and reads what is new, feeding each line to the owner's
 * reader; append() and rewrite() then work on a state that is up to date. The record remembers how
 * far it has read and which device and inode it holds, so it notices when another file has taken
 * the name. Appended lines reach the disk for certain only with sync(), whereas rewrite() flushes
 * its new file itself.
 */
#include "quillo/LineRecord.h"

#include "quillo/FolderTrust.h"

#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {
namespace {

namespace fs = std::filesystem;

// Only the separators, the carriage return and the percent sign itself are encoded, as "%" and two
// hex digits: "100%" becomes "100%25" and a tab "%09". A raw tab or newline in the file is
// therefore always a separator.
std::string Escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static const char* const hex = "0123456789ABCDEF";
            out += '%';
            out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
            out += hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The inverse of Escaped(). Both characters after "%" must be hex digits; otherwise, as in "%zz"
// or a "%4" at the end, the percent sign is kept as it stands.
std::string Unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '%' && i + 3 <= text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at raw tabs before decoding, so an encoded tab stays inside its field. Empty fields
// survive: "a", two tabs and "b" give three fields, and an empty line gives one empty field.
LineRecord::Fields FieldsOf(std::string_view line) {
    LineRecord::Fields fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(Unescaped(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

std::string LineOf(const LineRecord::Fields& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += '\t';
        line += Escaped(fields[i]);
    }
    return line + '\n';
}

// write() may take only part of the text, so the loop goes on from what was put: after 4 of 10
// bytes it offers the remaining 6. On failure errno is left for the caller.
bool WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Inspects the open descriptor rather than the name, so the answers concern the very file that
// will be used. Refusals by rule carry system error 0, and mode 0620, for instance, is refused for
// its group write bit. A folder that could not be inspected is reported as an Open failure with
// its own error.
void CheckTrusted(int fd, const fs::path& file) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw RecordError(RecordError::Step::Open, file, errno);
    if (!S_ISREG(info.st_mode))
        throw RecordError(RecordError::Step::NotRegular, file, 0);
    if (info.st_uid != ::geteuid())
        throw RecordError(RecordError::Step::OtherOwner, file, 0);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw RecordError(RecordError::Step::WritableByOthers, file, 0);
    if (const auto untrusted = FirstUntrustedFolder(file.parent_path()))
        throw RecordError(untrusted->doubt == UntrustedFolder::Doubt::Uninspectable
                              ? RecordError::Step::Open
                              : RecordError::Step::FolderUntrusted,
                          file, untrusted->error, untrusted->folder);
}

} // namespace

// The base class is initialised before the members, so the message is built from the path before
// the path is moved into file_.
RecordError::RecordError(Step step, fs::path file, int systemError, fs::path folder)
    : std::runtime_error("record " + file.string()), step_(step), file_(std::move(file)),
      systemError_(systemError), folder_(std::move(folder)) {}

LineRecord::LineRecord(fs::path file, Reader read, std::function<void()> restart)
    : file_(std::move(file)), read_(std::move(read)), restart_(std::move(restart)) {}

LineRecord::~LineRecord() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Returns false only for a missing file that was not to be created; every other failure throws.
// The members change after all checks have passed, so a refused file leaves the previous
// descriptor in place.
bool LineRecord::open(bool create) {
    const int fd =
        ::open(file_.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0 && errno == ENOENT && !create)
        return false;
    if (fd < 0)
        throw RecordError(RecordError::Step::Open, file_, errno);
    struct stat info {};
    try {
        CheckTrusted(fd, file_);
        ::fstat(fd, &info);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    reset();
    return true;
}

// The read position and the owner's state must go back together: otherwise lines would be fed
// twice or missed.
void LineRecord::reset() {
    readUpTo_ = 0;
    lines_ = 0;
    unsynced_ = false;
    restart_();
}

// Another process may have put a compacted file in place meanwhile: the one at the name counts.
void LineRecord::lock() {
    // A compaction can slip in between opening and locking, so the check is repeated after every
    // reopen until the locked file is the one at the name. lstat() does not follow a symbolic
    // link, so a link put there never matches.
    for (;;) {
        if (::flock(fd_, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            throw RecordError(RecordError::Step::Lock, file_, errno);
        }
        struct stat now {};
        if (::lstat(file_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
            return;
        ::flock(fd_, LOCK_UN);
        open(true);
    }
}

void LineRecord::catchUp() {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        throw RecordError(RecordError::Step::Read, file_, errno);
    if (info.st_size < readUpTo_) // shortened behind our back: read it anew
        reset();
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size - readUpTo_));
    char buffer[65536];
    // pread() takes its own offset and so does not depend on the descriptor's position.
    for (off_t at = readUpTo_;;) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw RecordError(RecordError::Step::Read, file_, errno);
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    // Only text up to the last newline is handed on. If "a", "b" and an unfinished "cu" follow
    // position 0, two lines are read, start ends at 4 and the file is cut to 4 bytes.
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        read_(FieldsOf(std::string_view(text).substr(start, end - start)));
        ++lines_;
    }
    readUpTo_ += static_cast<off_t>(start);
    // Lines are appended whole under the lock, so a cut line is a crash's: never acted upon, and
    // cut off so that the next line does not end up glued to it.
    if (start < text.size() && ::ftruncate(fd_, readUpTo_) != 0)
        throw RecordError(RecordError::Step::Cut, file_, errno);
}

LineRecord::Step::Step(LineRecord& record, bool create) : record_(record) {
    // Returning here leaves locked_ false, so exists() is false and the destructor unlocks
    // nothing.
    if (record_.fd_ < 0 && !record_.open(create))
        return;
    record_.lock();
    locked_ = true;
    // A destructor does not run for an object whose constructor throws, so the lock has to be
    // released here.
    try {
        record_.catchUp();
    } catch (...) {
        // A lock kept by a failed step would stop every other process of the user for good.
        ::flock(record_.fd_, LOCK_UN);
        throw;
    }
}

LineRecord::Step::~Step() {
    if (locked_)
        ::flock(record_.fd_, LOCK_UN);
}

void LineRecord::Step::append(const Fields& fields) {
    const std::string line = LineOf(fields);
    if (!WriteAll(record_.fd_, line)) {
        // Saved first, because ftruncate() may overwrite errno.
        const int error = errno;
        // Nothing half written may stay for the next line to be glued onto; what cannot be cut
        // now is cut by the next step that reads it.
        (void)::ftruncate(record_.fd_, record_.readUpTo_);
        throw RecordError(RecordError::Step::Write, record_.file_, error);
    }
    // Moving the position past the line keeps the next catchUp() from feeding it to the owner a
    // second time.
    record_.readUpTo_ += static_cast<off_t>(line.size());
    ++record_.lines_;
    record_.unsynced_ = true;
    record_.read_(fields);
}

// Into a new file that replaces the old one whole; it is locked before it gets the name, so that
// the others wait for this step to end and then read it from its start.
void LineRecord::Step::rewrite(const std::vector<Fields>& lines) {
    std::string text;
    for (const Fields& fields : lines)
        text += LineOf(fields);
    // The new file lies in the same folder, so rename() can replace the old one in a single step.
    // O_TRUNC discards what an interrupted rewrite may have left under this name.
    const fs::path fresh = record_.file_.string() + ".new";
    const int out =
        ::open(fresh.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    // The order matters: the content is written and flushed before the rename, so the record's
    // name never leads to a half-written file. Any failure before the rename leaves the old record
    // and its lock as they were.
    if (out < 0 || ::flock(out, LOCK_EX) != 0 || !WriteAll(out, text) || ::fdatasync(out) != 0 ||
        ::fstat(out, &info) != 0 || ::rename(fresh.c_str(), record_.file_.c_str()) != 0) {
        const int error = errno;
        if (out >= 0)
            ::close(out);
        ::unlink(fresh.c_str());
        throw RecordError(RecordError::Step::Rewrite, fresh, error);
    }
    ::flock(record_.fd_, LOCK_UN);
    ::close(record_.fd_);
    // From here on the step's destructor unlocks the new file, and the stored device and inode let
    // the next lock() recognise it.
    record_.fd_ = out;
    record_.device_ = info.st_dev;
    record_.inode_ = info.st_ino;
    record_.reset();
    for (const Fields& fields : lines)
        record_.read_(fields);
    // The lines were fed to the owner directly, so the position is set behind them. lines_ stays
    // 0, which makes linesRead() count only what comes after the compaction.
    record_.readUpTo_ = static_cast<off_t>(text.size());
}

// The flag is cleared only after success, so a later call tries again after a failure.
void LineRecord::sync() {
    if (!unsynced_ || fd_ < 0)
        return;
    if (::fdatasync(fd_) != 0)
        throw RecordError(RecordError::Step::Sync, file_, errno);
    unsynced_ = false;
}

} // namespace quillo
