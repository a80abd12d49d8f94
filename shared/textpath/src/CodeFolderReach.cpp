#include "quillo/CodeFolderReach.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace quillo {
namespace {

namespace fs = std::filesystem;

// The path as written and as the file system resolves it; a part that cannot be resolved is
// left out rather than guessed.
std::vector<fs::path> Spellings(const std::string& path) {
    std::vector<fs::path> spellings;
    std::error_code error;
    const fs::path absolute = fs::absolute(fs::path(path), error);
    if (error)
        return spellings;
    spellings.push_back(absolute.lexically_normal());
    const fs::path resolved = fs::weakly_canonical(absolute, error);
    if (!error)
        spellings.push_back(resolved.lexically_normal());
    for (fs::path& p : spellings)
        if (p.has_relative_path() && !p.has_filename())
            p = p.parent_path(); // "/a/b/" and "/a/b" are one folder
    return spellings;
}

// True when one path is the other or lies below it, compared component by component.
bool OnOneLine(const fs::path& a, const fs::path& b) {
    const auto [endA, endB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return endA == a.end() || endB == b.end();
}

} // namespace

bool ReachesCodeFolder(const std::string& folder, const std::string& codeFolder) {
    if (folder.empty() || codeFolder.empty())
        return false;
    const std::vector<fs::path> code = Spellings(codeFolder);
    for (const fs::path& target : Spellings(folder))
        for (const fs::path& c : code)
            if (OnOneLine(target, c))
                return true;
    return false;
}

} // namespace quillo
