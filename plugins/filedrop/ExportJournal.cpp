#include "ExportJournal.h"

#include "FiledropError.h"
#include "RecordPlace.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillo::filedrop {
namespace {

constexpr std::int64_t kKeptSeconds = std::int64_t{ExportJournal::kKeptDays} * 24 * 60 * 60;

// Mail identities and paths may hold any byte but the line's separators.
std::string escaped(const std::string& text) {
    std::string out;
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

std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned value = 0;
        if (text[i] == '%' && i + 2 < text.size() &&
            std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

template <class T> bool number(std::string_view text, T& value) {
    return std::from_chars(text.data(), text.data() + text.size(), value).ptr == text.data() + text.size();
}

[[noreturn]] void failed(const std::string& what, const std::string& file, int err = errno) {
    throw FiledropError::fromErrno(err, "Exportjournal " + file + ": " + what);
}

bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

std::string lineOf(char kind, std::int64_t time, const std::string& mail, std::size_t position,
                   const std::string& path, std::uint64_t size) {
    return std::string(1, kind) + "\t" + std::to_string(time) + "\t" + std::to_string(position) + "\t" +
           std::to_string(size) + "\t" + escaped(mail) + "\t" + escaped(path) + "\n";
}

} // namespace

// Holds the journal's lock for one read-modify-append step, with what others appended read.
class ExportJournal::Step {
public:
    explicit Step(ExportJournal& journal) : journal_(journal) {
        journal_.lock();
        try {
            journal_.catchUp();
        } catch (...) {
            // A lock kept by a failed step would stop every other scanner of the user for good.
            ::flock(journal_.fd_.get(), LOCK_UN);
            throw;
        }
    }
    ~Step() { ::flock(journal_.fd_.get(), LOCK_UN); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    ExportJournal& journal_;
};

std::shared_ptr<ExportJournal> ExportJournal::Shared(const std::string& file) {
    static std::map<std::string, std::weak_ptr<ExportJournal>> open;
    if (auto journal = open[file].lock())
        return journal;
    auto journal = std::make_shared<ExportJournal>(file);
    open[file] = journal;
    return journal;
}

ExportJournal::ExportJournal(std::string file) : file_(std::move(file)), fd_(-1) {
    open();
    Step step(*this);
    forgetExpired();
    if (stale_)
        rewrite();
}

void ExportJournal::open() {
    fd_.reset(::open(file_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd_.get() < 0)
        failed("kann nicht geöffnet werden", file_);
    CheckRecordTrusted(fd_.get(), file_);
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        failed("kann nicht gelesen werden", file_);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    read_ = 0;
    stale_ = false;
    records_.clear();
}

// Another process may have put a rewritten file in place meanwhile: the one at the name counts.
void ExportJournal::lock() {
    for (;;) {
        if (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            failed("kann nicht gesperrt werden", file_);
        }
        struct stat now {};
        if (::lstat(file_.c_str(), &now) == 0 && now.st_dev == device_ && now.st_ino == inode_)
            return;
        open();
    }
}

void ExportJournal::catchUp() {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        failed("kann nicht gelesen werden", file_);
    if (st.st_size < read_) { // shortened behind our back: read it anew
        records_.clear();
        read_ = 0;
    }
    std::string text;
    char buffer[65536];
    for (off_t at = read_;;) {
        const ssize_t got = ::pread(fd_.get(), buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed("kann nicht gelesen werden", file_);
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const auto fields = fieldsOf(std::string_view(text).substr(start, end - start));
        std::int64_t time = 0;
        std::size_t position = 0;
        std::uint64_t size = 0;
        if (fields.size() != 6 || fields[0].size() != 1 || !number(fields[1], time) ||
            !number(fields[2], position) || !number(fields[3], size)) {
            stale_ = true;
            continue;
        }
        const auto key = std::make_pair(unescaped(fields[4]), position);
        if (fields[0] == "I")
            records_[key] = {Record{unescaped(fields[5]), size, false}, time};
        else if (fields[0] == "D" && records_.count(key))
            records_[key].first.done = true;
    }
    read_ += static_cast<off_t>(start);
    // Every line is appended whole under the lock, so a cut line is a crash's: never acted upon,
    // and no line may follow it on the same line.
    if (start < text.size() && ::ftruncate(fd_.get(), read_) != 0)
        failed("kann nicht gekürzt werden", file_);
}

void ExportJournal::forgetExpired() {
    const std::int64_t oldest = static_cast<std::int64_t>(std::time(nullptr)) - kKeptSeconds;
    for (auto it = records_.begin(); it != records_.end();) {
        if (it->second.second < oldest) {
            it = records_.erase(it);
            stale_ = true;
        } else {
            ++it;
        }
    }
}

// Only what is still kept, into a new file that replaces the old one whole; it is locked before
// it gets the name, so that others wait for this step to end.
void ExportJournal::rewrite() {
    std::string text;
    for (const auto& [key, value] : records_) {
        const auto& [record, time] = value;
        text += lineOf('I', time, key.first, key.second, record.path, record.size);
        if (record.done)
            text += lineOf('D', time, key.first, key.second, record.path, record.size);
    }
    const std::string fresh = file_ + ".new";
    Fd out(::open(fresh.c_str(), O_RDWR | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    struct stat st {};
    if (out.get() < 0 || ::flock(out.get(), LOCK_EX) != 0 || !writeAll(out.get(), text) ||
        ::fdatasync(out.get()) != 0 || ::fstat(out.get(), &st) != 0 ||
        ::rename(fresh.c_str(), file_.c_str()) != 0)
        failed("kann nicht neu geschrieben werden", fresh);
    fd_.reset(out.release());
    device_ = st.st_dev;
    inode_ = st.st_ino;
    read_ = static_cast<off_t>(text.size());
    stale_ = false;
}

std::optional<ExportJournal::Record> ExportJournal::find(const std::string& mail, std::size_t position) {
    Step step(*this);
    const auto it = records_.find({mail, position});
    if (it == records_.end())
        return std::nullopt;
    return it->second.first;
}

// Within a step: the file ends after the last whole line.
void ExportJournal::append(char kind, const std::string& mail, std::size_t position, const std::string& path,
                           std::uint64_t size) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const std::string line = lineOf(kind, now, mail, position, path, size);
    if (!writeAll(fd_.get(), line)) {
        const int error = errno;
        // Nothing half written may stay for the next line to be glued onto.
        if (::ftruncate(fd_.get(), read_) != 0)
            stale_ = true;
        failed("Schreiben", file_, error);
    }
    read_ += static_cast<off_t>(line.size());
    unsynced_ = true;
    auto& entry = records_[{mail, position}];
    if (kind == 'I')
        entry = {Record{path, size, false}, now};
    else
        entry.first.done = true;
}

void ExportJournal::intend(const std::string& mail, std::size_t position, const std::string& path,
                           std::uint64_t size, bool durable) {
    Step step(*this);
    append('I', mail, position, path, size);
    if (durable)
        sync();
}

void ExportJournal::markDone(const std::string& mail, std::size_t position) {
    Step step(*this);
    const auto it = records_.find({mail, position});
    append('D', mail, position, it == records_.end() ? std::string() : it->second.first.path, 0);
}

void ExportJournal::sync() {
    if (!unsynced_)
        return;
    if (::fdatasync(fd_.get()) != 0)
        failed("Sichern auf den Datenträger", file_);
    unsynced_ = false;
}

} // namespace quillo::filedrop
