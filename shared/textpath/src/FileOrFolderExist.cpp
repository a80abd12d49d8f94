#include "quillo/PathCore.h"

#include <filesystem>
#include <system_error>

namespace quillo {

int FileOrFolderExist(const std::string& utf8Path) {
    // A wildcard would name many entries (or none); it never names one existing thing.
    if (utf8Path.empty() || utf8Path.find_first_of("*?") != std::string::npos)
        return static_cast<int>(PathKind::Nothing);
    return static_cast<int>(ExactPathKind(utf8Path));
}

PathKind ExactPathKind(const std::string& utf8Path) {
    if (utf8Path.empty())
        return PathKind::Nothing;
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(utf8Path), error);
    if (error || !std::filesystem::exists(status))
        return PathKind::Nothing;
    return std::filesystem::is_directory(status) ? PathKind::Folder : PathKind::File;
}

} // namespace quillo
