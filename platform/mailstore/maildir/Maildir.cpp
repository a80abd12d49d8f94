#include "Maildir.h"

#include "FileIo.h"
#include "StoreError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore::maildir {
namespace {

constexpr const char* Subdirs[] = {"cur", "new", "tmp"};

std::string HostPart() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0')
        return "localhost";
    std::string name(host);
    // '/' and ':' would break the file name or its flag suffix.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), ':', '_');
    return name;
}

// time, pid, a counter and randomness: unique even for two stores on one host in one microsecond.
std::string UniqueName() {
    static std::atomic<unsigned> counter{0};
    static const std::string host = HostPart();
    thread_local std::mt19937_64 random{std::random_device{}()};
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 1000000;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%lld.M%06lldP%dQ%uR%016llx.", static_cast<long long>(seconds),
                  static_cast<long long>(micros), static_cast<int>(getpid()), ++counter,
                  static_cast<unsigned long long>(random()));
    return buffer + host;
}

// What follows the unique part of a Maildir file name: fields (",K=7") and flags (":2,S").
std::string_view NameFields(std::string_view name) {
    const auto start = name.find_first_of(",:");
    return start == std::string_view::npos ? std::string_view{} : name.substr(start);
}

fs::path WriteToTmp(const fs::path& dir, const Writer& write, Durability durability) {
    const fs::path tmp = dir / "tmp" / UniqueName();
    UniqueFd fd = CreateExclusive(tmp, 0600);
    try {
        write(fd.get());
        if (durability == Durability::Now)
            SyncFd(fd.get(), tmp);
    } catch (...) {
        unlink(tmp.c_str());
        throw;
    }
    return tmp;
}

} // namespace

void Create(const fs::path& dir, bool asFolder) {
    MakeDirectory(dir, 0700);
    for (const char* sub : Subdirs)
        MakeDirectory(dir / sub, 0700);
    if (asFolder) {
        // Courier and Dovecot recognise a Maildir++ sub-folder by this empty file.
        const fs::path marker = dir / "maildirfolder";
        const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            ThrowSystemError("Cannot create", marker.string(), errno);
        close(fd);
    }
}

bool IsMaildir(const fs::path& dir) {
    std::error_code error;
    for (const char* sub : Subdirs)
        if (!fs::is_directory(fs::symlink_status(dir / sub, error)))
            return false;
    return !fs::is_symlink(fs::symlink_status(dir, error)) && fs::is_directory(dir, error);
}

std::vector<fs::path> ListMessages(const fs::path& dir) {
    std::vector<fs::path> messages;
    for (const char* sub : {"new", "cur"}) {
        std::error_code error;
        for (fs::directory_iterator it(dir / sub, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (!name.starts_with('.') && it->symlink_status(error).type() == fs::file_type::regular)
                messages.push_back(it->path());
        }
        if (error)
            ThrowSystemError("Cannot list the messages of", (dir / sub).string(), error.value());
    }
    std::sort(messages.begin(), messages.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return messages;
}

fs::path Deliver(const fs::path& dir, Subdir subdir, std::string_view nameFields, const Writer& write,
                 Durability durability) {
    const fs::path tmp = WriteToTmp(dir, write, durability);
    const bool cur = subdir == Subdir::Cur;
    const fs::path target = dir / (cur ? "cur" : "new") /
                            (tmp.filename().string() + std::string(nameFields) + (cur ? ":2," : ""));
    if (const int error = RenameNoReplace(tmp, target)) {
        unlink(tmp.c_str());
        ThrowSystemError("Cannot deliver into", target.string(), error);
    }
    if (durability == Durability::Now)
        SyncDirectory(target.parent_path());
    return target;
}

void Replace(const fs::path& message, const Writer& write, Durability durability) {
    const fs::path dir = message.parent_path().parent_path();
    const fs::path tmp = WriteToTmp(dir, write, durability);
    // Exchanging and then removing the old text is as atomic for readers as a rename over it,
    // but spares ext4 the flush it forces on every replacing rename; Durability decides flushing.
    int result = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, message.c_str(), RENAME_EXCHANGE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS))
        result = rename(tmp.c_str(), message.c_str());
    const int error = result == 0 ? 0 : errno;
    unlink(tmp.c_str()); // the old text after an exchange, the unused new one after a failure
    if (error != 0)
        ThrowSystemError("Cannot replace", message.string(), error);
    if (durability == Durability::Now)
        SyncDirectory(message.parent_path());
}

fs::path MovedName(const fs::path& message, const fs::path& targetDir) {
    return targetDir / message.parent_path().filename() /
           (UniqueName() + std::string(NameFields(message.filename().string())));
}

void Move(const fs::path& message, const fs::path& target, const std::function<void()>& beforeCopy) {
    int error = RenameNoReplace(message, target);
    if (error == EXDEV) {
        beforeCopy();
        // The original goes only once its copy is on disk, so a crash cannot lose the mail.
        const fs::path tmp =
            WriteToTmp(target.parent_path().parent_path(), FileCopier(message), Durability::Now);
        error = RenameNoReplace(tmp, target);
        if (error == 0)
            SyncDirectory(target.parent_path());
        if (error == 0 && unlink(message.c_str()) != 0) {
            error = errno; // the original stays, so the copy must go
            unlink(target.c_str());
        }
        unlink(tmp.c_str());
    }
    if (error != 0)
        ThrowSystemError("Cannot move the message to '" + target.parent_path().parent_path().string() + "'",
                         message.string(), error);
}

void FinishMove(const fs::path& message, const fs::path& target) {
    std::error_code missing;
    if (!fs::exists(fs::symlink_status(message, missing)))
        return;
    // The copy is renamed into place only once it is complete and on disk.
    if (fs::exists(fs::symlink_status(target, missing))) {
        if (unlink(message.c_str()) != 0 && errno != ENOENT)
            ThrowSystemError("Cannot remove the moved message", message.string(), errno);
        SyncDirectory(message.parent_path());
        return;
    }
    Move(message, target, [] {});
}

Writer TextWriter(std::string_view text) {
    return [text](int fd) { WriteAll(fd, text.data(), text.size(), "message"); };
}

Writer FileCopier(const fs::path& source) {
    return [source](int fd) { CopyFileInto(source, fd); };
}

Writer MailCopier(const fs::path& source) {
    return [source](int fd) { CopyMailFileInto(source, fd); };
}

} // namespace quillo::mailstore::maildir
