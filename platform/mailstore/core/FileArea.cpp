#include "FileArea.h"

#include "FileIo.h"
#include "MailMessage.h"
#include "StoreError.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace {

fs::path MakeUniqueFolder(const fs::path& parent, const std::string& prefix) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        ThrowSystemError("Cannot create a private folder in", parent.string(), errno);
    return pattern;
}

void EnsurePrivateFolder(const fs::path& folder) {
    MakeDirectory(folder, 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        ThrowSystemError("Cannot inspect", folder.string(), errno);
    if (info.st_uid != geteuid())
        throw StoreError("The attachment folder '" + folder.string() + "' belongs to another user");
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        ThrowSystemError("Cannot make private", folder.string(), errno);
}

// "c<pid>-XXXXXX" of a process that has ended.
bool IsAbandoned(const std::string& name) {
    if (name.size() < 2 || name[0] != 'c')
        return false;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + 1, &end, 10);
    return pid > 0 && *end == '-' && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void SweepAbandoned(const fs::path& filesRoot) {
    std::error_code error;
    for (fs::directory_iterator it(filesRoot, error), end; !error && it != end; it.increment(error))
        if (IsAbandoned(it->path().filename().string()))
            fs::remove_all(it->path(), error); // best effort: the next connection tries again
}

} // namespace

FileArea::FileArea(const fs::path& filesRoot) {
    EnsurePrivateFolder(filesRoot);
    SweepAbandoned(filesRoot);
    // Appended, not joined with +: GCC 12 at -O3 warns falsely (-Wrestrict) on "c" + std::string.
    std::string prefix = "c";
    prefix += std::to_string(getpid());
    prefix += '-';
    folder_ = MakeUniqueFolder(filesRoot, prefix);
}

FileArea::~FileArea() {
    releaseAll();
}

std::string FileArea::FileSuffix(std::size_t number) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    return {'.', '$', Hex[(number >> 4) & 0xF], Hex[number & 0xF]};
}

fs::path FileArea::materialise(const MailMessage& message) {
    if (!fs::is_directory(fs::symlink_status(folder_)))
        throw StoreError("The connection is logged off; its attachment folder is gone");
    thread_local std::mt19937_64 random{std::random_device{}()};
    char name[48];
    std::snprintf(name, sizeof name, "e%llu-%016llx", static_cast<unsigned long long>(++entries_),
                  static_cast<unsigned long long>(random()));
    const fs::path base = folder_ / name;
    auto& count = fileCounts_[base.string()];
    try {
        for (; count < message.attachments().size(); ++count) {
            // The folder keeps the files private; a new file's mode lets an export on this file
            // system take the file as a second name instead of copying its bytes.
            UniqueFd fd = CreateExclusive(base.string() + FileSuffix(count + 1), 0666);
            message.writeAttachment(count, fd.get());
        }
    } catch (...) {
        release(base);
        throw;
    }
    return base;
}

void FileArea::release(const fs::path& base) {
    const auto files = fileCounts_.find(base.string());
    if (files == fileCounts_.end())
        return;
    for (std::size_t number = 1; number <= files->second; ++number)
        unlink((base.string() + FileSuffix(number)).c_str()); // removes a symlink, never its target
    fileCounts_.erase(files);
}

void FileArea::releaseAll() {
    std::error_code error;
    fs::remove_all(folder_, error); // remove_all removes symlinks, never their targets
    fileCounts_.clear();
}

} // namespace quillo::mailstore
