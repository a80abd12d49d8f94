/*
 * Opens a folder without passing through links and tells how it lies to the code folder.
 * OpenFolderWithoutLinks walks the path one descriptor at a time and records both the descriptor
 * reached and the spelling walked. ReachOfCodeFolder needs both: it climbs from the descriptor
 * through ".." to compare device and inode, and compares the spelling with case folded. Either
 * match is enough, and the check for being inside comes before the one for being above.
 */
#include "quillo/CodeFolderReach.h"

#include "quillo/CaselessText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillo {
namespace {

constexpr int kFolderOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Deeper than any real tree; ends the walk up a file system that never reaches its root.
constexpr std::size_t kMostLevels = 4096;

// Inode numbers are unique only within one device, so both are compared.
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
    // Works on a duplicate, because the loop closes each descriptor as it climbs and the caller's
    // must stay open.
    int current = ::dup(folderFd);
    FolderId id{};
    // The root's ".." is the root itself, so a repeated id ends the climb. The list starts with
    // the folder itself and is empty when not even that could be identified.
    while (current >= 0 && line.size() < kMostLevels && IdOf(current, id) &&
           std::find(line.begin(), line.end(), id) == line.end()) {
        line.push_back(id);
        const int parent = ::openat(current, "..", kFolderOnly);
        ::close(current);
        current = parent;
    }
    // Still open when a repeated id, the level limit or a failed fstat ended the loop; -1 when the
    // parent could not be opened.
    if (current >= 0)
        ::close(current);
    return line;
}

// Empty parts are kept: "/a//b" gives "", "a", "" and "b". Callers skip them.
std::vector<std::string> PartsOf(const std::string& path) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The absolute path's parts, case-folded; "." and ".." taken out.
std::vector<std::u32string> FoldedParts(const std::string& path) {
    std::vector<std::u32string> folded;
    for (const std::string& part : PartsOf(path)) {
        if (part == "..") {
            if (!folded.empty())
                folded.pop_back();
        } else if (!part.empty() && part != ".") {
            folded.push_back(FoldCase(DecodeUtf8(part)));
        }
    }
    return folded;
}

// One line of folders, compared as spelt without regard to case: -1 folder above code, 0 the same,
// 1 inside, 2 apart.
int CaselessLine(const std::string& folder, const std::string& code) {
    const std::vector<std::u32string> a = FoldedParts(folder), b = FoldedParts(code);
    // Stops at the first difference or at the end of the shorter list. "/opt" against "/Opt/App"
    // uses up the folder's parts but not the code's, which gives -1.
    const auto [endA, endB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (endA != a.end() && endB != b.end())
        return 2;
    return endA == a.end() && endB == b.end() ? 0 : endB == b.end() ? 1 : -1;
}

// Empty when the path cannot be resolved. CaselessLine then sees no code parts and gives 0 or 1,
// so the folder counts as the code folder or inside it.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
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
    // Keeps the path as given, ".." included, for stoppedAt, while the list below drops a name at
    // each "..".
    std::string sofar = absolute ? "/" : "";
    std::vector<std::string> where; // the folder reached, part by part from "/"
    if (!absolute)
        where = PartsOf(RealPath("."));
    for (const std::string& part : PartsOf(path)) {
        if (part.empty() || part == ".")
            continue;
        sofar += (sofar.empty() || sofar.back() == '/' ? "" : "/") + part;
        if (part != "..")
            where.push_back(part);
        else if (!where.empty())
            where.pop_back();
        // With O_PATH, O_NOFOLLOW opens the link itself instead of failing, so the type is checked
        // afterwards. O_DIRECTORY is left out because it would report a link as ENOTDIR and hide
        // the ELOOP case.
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
        // The parent is closed only after the next part was opened through it; this may now be -1.
        current = next;
        if (error != 0) {
            if (current >= 0)
                ::close(current);
            result.error = error;
            result.stoppedAt = sofar;
            return result;
        }
    }
    // Ownership passes to the caller here; the failures above leave fd at -1 with nothing open.
    result.fd = current;
    for (const std::string& part : where)
        if (!part.empty())
            result.walked += "/" + part;
    if (result.walked.empty())
        result.walked = "/";
    return result;
}

CodeFolderReach ReachOfCodeFolder(const FolderWithoutLinks& folder, const std::string& codeFolder) {
    if (codeFolder.empty())
        return CodeFolderReach::Apart;
    const int code = ::open(codeFolder.c_str(), kFolderOnly);
    if (code < 0)
        return CodeFolderReach::Apart;
    // The first entry is the code folder itself, the others are the folders above it.
    const std::vector<FolderId> codeLine = FolderAndAbove(code);
    ::close(code);
    const std::vector<FolderId> folderLine = FolderAndAbove(folder.fd);
    if (codeLine.empty())
        return CodeFolderReach::Apart;
    // Gives a second opinion where inodes differ by spelling; 2 leaves the decision to the ids.
    const int spelt = CaselessLine(folder.walked, RealPath(codeFolder));
    // A folder that cannot be told apart is taken for the worst.
    if (folderLine.empty() || (spelt >= 0 && spelt <= 1) ||
        std::find(folderLine.begin(), folderLine.end(), codeLine.front()) != folderLine.end())
        return CodeFolderReach::IsOrInside;
    // Only the opened folder itself is looked up, since all folders share the root: for code in
    // /opt/app, /opt is on the way, but /tmp is apart although both lines end at "/".
    if (spelt == -1 || std::find(codeLine.begin(), codeLine.end(), folderLine.front()) != codeLine.end())
        return CodeFolderReach::OnTheWay;
    return CodeFolderReach::Apart;
}

} // namespace quillo
