#include "SichererDateiname.h"

#include "CaselessText.h"
#include "FiledropError.h"

#include <quillo/PathCore.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace quillo::filedrop {
namespace {

struct SplitPath {
    std::string stem;   // path without "." and extension
    std::string ext;    // extension without its dot; empty when the last component has no dot
    std::string name;   // last component of stem
    std::string folder; // the folder holding the file, "." for a bare name
};

SplitPath split(const std::string& path) {
    SplitPath s;
    const size_t slash = path.rfind('/');
    const size_t lastStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && dot >= lastStart) {
        s.ext = path.substr(dot + 1);
        s.stem = path.substr(0, dot);
    } else {
        s.stem = path;
    }
    s.name = s.stem.substr(lastStart);
    s.folder = slash == std::string::npos ? std::string(".") : path.substr(0, lastStart);
    return s;
}

bool nothingAt(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) != 0;
}

std::u32string trimBlanks(std::u32string_view text) {
    const size_t first = text.find_first_not_of(U' ');
    if (first == std::u32string_view::npos)
        return {};
    return std::u32string(text.substr(first, text.find_last_not_of(U' ') - first + 1));
}

[[noreturn]] void overflow(const std::string& path, const std::string& what) {
    throw FiledropError(FiledropError::Overflow,
                        "Überlauf beim Nummerieren von " + path + ": " + what + " passt nicht in 32 Bit");
}

// The suffix's leading number rounded half to even, or nothing when it does not fit into 32 bits:
// such a suffix (a timestamp someone saved) is not part of the numbering.
std::optional<std::int32_t> suffixValue(const std::string& suffix) {
    const double value = LeadingNumber(suffix);
    // Rounding can only bring values within half a unit of the limits back into range.
    if (!(value >= INT32_MIN - 0.5 && value <= INT32_MAX + 0.5))
        return std::nullopt;
    const long long rounded = RoundHalfEven(value);
    if (rounded < INT32_MIN || rounded > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

[[noreturn]] void unreadableFolder(const std::string& folder) {
    const int err = errno;
    throw FiledropError(FiledropError::numberForErrno(err),
                        "Verzeichnis " + folder + " kann nicht gelesen werden: " + std::strerror(err));
}

// A cheap test before decoding and folding every name of the folder: two ASCII first
// characters that differ without regard to case can never fold to the same text.
bool differsInFirstAsciiLetter(const std::string& name, const char* entry) {
    const auto a = static_cast<unsigned char>(name.empty() ? 0 : name[0]);
    const auto b = static_cast<unsigned char>(entry[0]);
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a != 0 && a < 0x80 && b < 0x80 && lower(a) != lower(b);
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

std::string SichererDateiname(const std::string& path, int minDigits) {
    minDigits = std::max(minDigits, 2);
    // Any entry takes the name, not only plain files: the copy never writes through one.
    if (nothingAt(path))
        return path;

    const SplitPath s = split(path);
    const std::u32string prefix = FoldCase(DecodeUtf8(s.name + " "));
    const std::u32string ending = s.ext.empty() ? std::u32string() : FoldCase(DecodeUtf8("." + s.ext));
    const size_t nameLength = DecodeUtf8(s.name).size();

    std::unique_ptr<DIR, DirCloser> dir(opendir(s.folder.c_str()));
    if (!dir)
        unreadableFolder(s.folder);
    std::int32_t max = 0;
    for (;;) {
        errno = 0; // readdir reports failure only through errno
        const dirent* entry = readdir(dir.get());
        if (!entry && errno != 0)
            unreadableFolder(s.folder);
        if (!entry)
            break;
        if (differsInFirstAsciiLetter(s.name, entry->d_name))
            continue;
        const std::u32string file = DecodeUtf8(entry->d_name);
        const std::u32string folded = FoldCase(file);
        if (!folded.starts_with(prefix))
            continue;
        if (s.ext.empty() ? folded.find(U'.', prefix.size()) != std::u32string::npos
                          : !folded.ends_with(ending) || folded.size() < prefix.size() + ending.size())
            continue;
        const std::u32string core = file.substr(0, file.size() - ending.size());
        const std::u32string suffix = trimBlanks(std::u32string_view(core).substr(nameLength));
        const std::optional<std::int32_t> value = suffixValue(EncodeUtf8(suffix));
        if (!value)
            continue;
        minDigits = std::max(minDigits, static_cast<int>(suffix.size()));
        max = std::max(max, *value);
    }

    if (max == INT32_MAX)
        overflow(path, "der Zähler nach " + std::to_string(max));
    const std::string counter = std::to_string(max + 1);
    const size_t width = std::max(static_cast<size_t>(minDigits), counter.size());
    std::string result = s.stem + " " + std::string(width - counter.size(), '0') + counter;
    if (!s.ext.empty())
        result += "." + s.ext;
    return result;
}

} // namespace quillo::filedrop
