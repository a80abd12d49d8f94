#include "quillo/CodeFolderReach.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

constexpr int kFolderOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Deeper than any real tree; ends the walk up a file system that never reaches its root.
constexpr std::size_t kMostLevels = 4096;

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

bool IdOf(int fd, FolderId& id) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// The folder and every folder above it up to the root, as the file system links them: through
// "..", not through any spelling of a path.
std::vector<FolderId> FolderAndAbove(int folderFd) {
    std::vector<FolderId> line;
    int current = ::dup(folderFd);
    FolderId id{};
    while (current >= 0 && line.size() < kMostLevels && IdOf(current, id) &&
           std::find(line.begin(), line.end(), id) == line.end()) {
        line.push_back(id);
        const int parent = ::openat(current, "..", kFolderOnly);
        ::close(current);
        current = parent;
    }
    if (current >= 0)
        ::close(current);
    return line;
}

} // namespace

FolderWithoutLinks OpenFolderWithoutLinks(const std::string& path) {
    FolderWithoutLinks result;
    if (path.empty()) {
        result.error = ENOENT;
        return result;
    }
    const bool absolute = path.front() == '/';
    int current = ::open(absolute ? "/" : ".", kFolderOnly);
    if (current < 0) {
        result.error = errno;
        result.stoppedAt = absolute ? "/" : ".";
        return result;
    }
    std::string walked = absolute ? "/" : "";
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        walked += (walked.empty() || walked.back() == '/' ? "" : "/") + part;
        const int next = ::openat(current, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        int error = next < 0 ? errno : 0;
        struct stat st {};
        if (next >= 0 && ::fstat(next, &st) != 0)
            error = errno;
        else if (next >= 0 && S_ISLNK(st.st_mode))
            error = ELOOP;
        else if (next >= 0 && !S_ISDIR(st.st_mode))
            error = ENOTDIR;
        ::close(current);
        current = next;
        if (error != 0) {
            if (current >= 0)
                ::close(current);
            result.error = error;
            result.stoppedAt = walked;
            return result;
        }
    }
    result.fd = current;
    return result;
}

CodeFolderReach ReachOfCodeFolder(int folderFd, const std::string& codeFolder) {
    if (codeFolder.empty())
        return CodeFolderReach::Apart;
    const int code = ::open(codeFolder.c_str(), kFolderOnly);
    if (code < 0)
        return CodeFolderReach::Apart;
    const std::vector<FolderId> codeLine = FolderAndAbove(code);
    ::close(code);
    const std::vector<FolderId> folderLine = FolderAndAbove(folderFd);
    if (codeLine.empty())
        return CodeFolderReach::Apart;
    if (folderLine.empty()) // cannot be told apart: taken for the worst
        return CodeFolderReach::IsOrInside;
    if (std::find(folderLine.begin(), folderLine.end(), codeLine.front()) != folderLine.end())
        return CodeFolderReach::IsOrInside;
    if (std::find(codeLine.begin(), codeLine.end(), folderLine.front()) != codeLine.end())
        return CodeFolderReach::OnTheWay;
    return CodeFolderReach::Apart;
}

} // namespace quillo
