/*
 * Converts between archive display names and folder names, and finds the archive for a folder
 * path. The two conversions are exact inverses: "a.b/c" becomes ".a%2Eb.c" and back. The reverse
 * direction accepts just the spelling the forward one writes, so two folders can never stand for
 * the same archive. Both rest on MustEscape, and changing its set would make existing folders
 * unreadable or give them other names.
 */
#include "ArchiveNames.h"

#include "StoreError.h"

#include <glib.h>

namespace quillo::mailstore {
namespace {

constexpr std::size_t MaxFolderNameBytes = 255; // NAME_MAX of the common Linux file systems
constexpr char HexDigits[] = "0123456789ABCDEF";

// The parameter is unsigned so that UTF-8 bytes from 0x80 up do not count as below 0x20; they stay
// as they are. '%' is in the set because a literal "%2E" in a name would otherwise read back as a
// dot.
bool MustEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '.' || c == '/' || c == '\\' || c == '%';
}

void AppendEscapedPart(std::string& out, std::string_view part) {
    for (unsigned char c : part) {
        if (MustEscape(c)) {
            out += '%';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower case is never written, so it is not canonical
}

} // namespace

std::string FolderForArchive(std::string_view displayName) {
    if (!g_utf8_validate(displayName.data(), static_cast<gssize>(displayName.size()), nullptr))
        throw StoreError("Archive name is not valid UTF-8");
    std::string folder;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = displayName.find('/', start);
        // For the last part slash is npos; the count is then still larger than what is left, and
        // substr stops at the end.
        const std::string_view part = displayName.substr(start, slash - start);
        // This refuses an empty name as well as "/a", "a//b" and "a/".
        if (part.empty())
            throw StoreError("Archive name '" + std::string(displayName) + "' has an empty part");
        folder += '.';
        AppendEscapedPart(folder, part);
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    // The length is tested after escaping, which can triple it: a part of 100 dots takes 301
    // bytes.
    if (folder.size() > MaxFolderNameBytes)
        throw StoreError("Archive name '" + std::string(displayName) + "' is too long for the file system");
    return folder;
}

std::optional<std::string> ArchiveForFolder(std::string_view folderName) {
    if (folderName.size() < 2 || folderName.size() > MaxFolderNameBytes || folderName.front() != '.')
        return std::nullopt;
    std::string name;
    bool partEmpty = true;
    for (std::size_t i = 1; i < folderName.size(); ++i) {
        const char c = folderName[i];
        // A raw dot can only be a separator, since dots within a part are escaped. The partEmpty
        // flag refuses ".." and ".a..b" here, and a trailing dot after the loop.
        if (c == '.') {
            if (partEmpty)
                return std::nullopt;
            name += '/';
            partEmpty = true;
            continue;
        }
        partEmpty = false;
        if (c != '%') {
            if (MustEscape(static_cast<unsigned char>(c)))
                return std::nullopt;
            name += c;
            continue;
        }
        if (i + 2 >= folderName.size())
            return std::nullopt;
        const int high = HexValue(folderName[i + 1]);
        const int low = HexValue(folderName[i + 2]);
        // "%41" is refused although it decodes to 'A', because 'A' is written plain; accepting it
        // would give ".A" and ".%41" the same name.
        if (high < 0 || low < 0 || !MustEscape(static_cast<unsigned char>(high * 16 + low)))
            return std::nullopt;
        name += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step then leaves the escape.
        i += 2;
    }
    if (partEmpty || !g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return std::nullopt;
    return name;
}

std::string ArchiveAtFolderPath(const std::filesystem::path& root, std::string_view folderPath) {
    std::string_view trimmed = folderPath;
    // With a trailing slash left on, filename() would be empty. The size test keeps a lone "/"
    // from becoming an empty path.
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\'))
        trimmed.remove_suffix(1);
    std::error_code error;
    // Resolving ".." and links on both sides makes the parent test compare real places, so a path
    // cannot leave the root by either. A failed resolution gives an empty path, which is refused
    // here or, having no valid folder name, below.
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(std::filesystem::path(trimmed), error);
    if (folder.parent_path() != std::filesystem::weakly_canonical(root, error))
        throw StoreError("'" + std::string(folderPath) + "' is not an archive folder of the store '" +
                         root.string() + "'");
    auto name = ArchiveForFolder(folder.filename().string());
    if (!name)
        throw StoreError("'" + std::string(folderPath) + "' is not an archive of the store '" +
                         root.string() + "'");
    return std::move(*name);
}

} // namespace quillo::mailstore
