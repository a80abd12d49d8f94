#include "MoveRecord.h"

#include "FileIo.h"
#include "StoreError.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

// Names may hold anything but these three, which the lines need.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(Unescaped(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

class FileLock {
public:
    explicit FileLock(int fd) : fd_(fd) {
        while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock() { flock(fd_, LOCK_UN); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

std::string ReadAll(int fd, const fs::path& file) {
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowSystemError("Cannot read the move record", file.string(), errno);
        if (got == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

} // namespace

MoveRecord::MoveRecord(fs::path storeRoot) : file_(std::move(storeRoot) / FileName) {}

MoveRecord::~MoveRecord() {
    if (fd_ >= 0)
        close(fd_);
}

int MoveRecord::descriptor(bool create) {
    if (fd_ >= 0)
        return fd_;
    const int fd =
        ::open(file_.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0 && errno == ENOENT && !create)
        return -1;
    if (fd < 0)
        ThrowSystemError("Cannot open the move record", file_.string(), errno);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        // What it says decides which mails leave their archive unread.
        throw StoreError("The move record '" + file_.string() +
                         "' is no file of this user, or others may change it; it is not used");
    }
    fd_ = fd;
    return fd_;
}

std::vector<MoveRecord::Move> MoveRecord::unfinished(std::string_view archive) {
    const int fd = descriptor(false);
    if (fd < 0)
        return {};
    const FileLock lock(fd);
    const std::string text = ReadAll(fd, file_);
    std::map<std::pair<std::string, std::string>, Move> begun; // by (archive, location)
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break; // a line cut short by a crash never counts
        const std::vector<std::string> fields = Fields(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if ((fields.size() == 4 || fields.size() == 6) && fields[0] == "begin")
            begun[{fields[1], fields[2]}] = {fields[1], fields[2], fields[3],
                                             fields.size() == 6 ? fields[4] : "",
                                             fields.size() == 6 ? fields[5] : ""};
        else if (fields.size() == 3 && fields[0] == "end")
            begun.erase({fields[1], fields[2]});
    }
    if (begun.empty() && !text.empty() && ftruncate(fd, 0) != 0)
        ThrowSystemError("Cannot empty the move record", file_.string(), errno);
    std::vector<Move> moves;
    for (const auto& [where, move] : begun)
        if (where.first == archive)
            moves.push_back(move);
    return moves;
}

void MoveRecord::begin(const Move& move, bool syncLater) {
    std::string line =
        "begin\t" + Escaped(move.archive) + "\t" + Escaped(move.location) + "\t" + Escaped(move.target);
    if (!move.afterMessageId.empty())
        line += "\t" + Escaped(move.afterFolder) + "\t" + Escaped(move.afterMessageId);
    append(line + "\n", !syncLater);
}

void MoveRecord::sync() {
    if (const int fd = descriptor(false); fd >= 0)
        SyncFd(fd, file_);
}

void MoveRecord::end(const Move& move) {
    // A lost end only makes the next listing look at a mail that has already moved.
    append("end\t" + Escaped(move.archive) + "\t" + Escaped(move.location) + "\n", false);
}

void MoveRecord::append(const std::string& line, bool durable) {
    const int fd = descriptor(true);
    const FileLock lock(fd);
    // A line cut short by a crash would swallow this one.
    struct stat status {};
    char last = '\n';
    if (fstat(fd, &status) == 0 && status.st_size > 0 && pread(fd, &last, 1, status.st_size - 1) == 1 &&
        last != '\n') {
        const std::string text = ReadAll(fd, file_);
        const std::size_t whole = text.rfind('\n');
        if (ftruncate(fd, whole == std::string::npos ? 0 : static_cast<off_t>(whole + 1)) != 0)
            ThrowSystemError("Cannot cut a line cut short from the move record", file_.string(), errno);
    }
    WriteAll(fd, line.data(), line.size(), "the move record " + file_.string());
    if (durable)
        SyncFd(fd, file_);
}

} // namespace quillo::mailstore
