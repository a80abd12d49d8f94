/*
 * Works out the next free numbered name from the names already present. OfFolder() lists a folder
 * and passes each entry to add(), which records, for every stem and extension the name could be a
 * numbered sibling of, the highest number and the widest suffix seen. freeName() then needs one
 * lookup instead of a search. Keys are case-folded, so "SCAN 07.pdf" counts for "Scan.pdf" too.
 */
#include "NameIndex.h"

#include "FiledropError.h"
#include <quillo/CaselessText.h>

#include <quillo/PathCore.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

// Keys keep "Name.ext" siblings apart from "Name" siblings without a further dot.
constexpr char32_t kWithExtension = 1;
constexpr char32_t kWithoutExtension = 2;

// "Scan.pdf" gives "scan", 1, "pdf" and "Scan" gives "scan", 2, so the two are numbered
// independently.
std::string keyOf(std::u32string_view foldedName, std::optional<std::u32string_view> foldedExt) {
    std::u32string key(foldedName);
    if (foldedExt) {
        key += kWithExtension;
        key += *foldedExt;
    } else {
        key += kWithoutExtension;
    }
    return EncodeUtf8(key);
}

// Text of blanks alone gives an empty view; without that check the subtraction below would work on
// npos.
std::u32string_view trimBlanks(std::u32string_view text) {
    const size_t first = text.find_first_not_of(U' ');
    if (first == std::u32string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(U' ') - first + 1);
}

// The suffix's leading number rounded half to even, or nothing when it does not fit into 32 bits:
// such a suffix (a timestamp someone saved) is not part of the numbering.
std::optional<std::int32_t> suffixValue(std::u32string_view suffix) {
    const double value = LeadingNumber(EncodeUtf8(suffix));
    // Rounding can only bring values within half a unit of the limits back into range.
    if (!(value >= INT32_MIN - 0.5 && value <= INT32_MAX + 0.5))
        return std::nullopt;
    // The range check above keeps this conversion within long long, but one value still slips past
    // it: 2147483647.5 rounds to the even 2147483648, which the next check drops.
    const long long rounded = RoundHalfEven(value);
    if (rounded < INT32_MIN || rounded > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

[[noreturn]] void unreadableFolder(const std::string& folder) {
    // Saved first, because building the message may change errno.
    const int err = errno;
    throw FiledropError::fromErrno(err, "Verzeichnis " + folder + " kann nicht gelesen werden");
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

NameIndex NameIndex::OfFolder(int folderFd, const std::string& folder) {
    // Opening "." anew gives the listing a read position of its own and a descriptor closedir may
    // close, while folderFd stays open and unmoved for the caller.
    const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        unreadableFolder(folder);
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(listFd));
    if (!dir) {
        // A failed fdopendir does not take over the descriptor, so it is closed here; close may
        // overwrite errno, hence the saving and restoring.
        const int err = errno;
        close(listFd);
        errno = err;
        unreadableFolder(folder);
    }
    NameIndex index;
    for (;;) {
        errno = 0; // readdir reports failure only through errno
        const dirent* entry = readdir(dir.get());
        if (!entry && errno != 0)
            unreadableFolder(folder);
        if (!entry)
            return index;
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            index.add(name);
    }
}

// Adding a name again changes nothing. "Scan 07.pdf" is cut at the blank into stem "scan", suffix
// "07" and extension "pdf", which records highest 7 and width 2.
void NameIndex::add(std::string_view fileName) {
    if (!names_.emplace(fileName).second)
        return;
    const std::u32string file = DecodeUtf8(fileName);
    const std::u32string folded = FoldCase(file);
    const size_t lastDot = folded.rfind(U'.');
    // Any blank may be the one before the counter: "A 1 2.pdf" is examined as a sibling of both
    // "A.pdf" and "A 1.pdf".
    for (size_t blank = folded.find(U' '); blank != std::u32string::npos;
         blank = folded.find(U' ', blank + 1)) {
        // Siblings of "Name.ext" end in ".ext" after the blank; those of "Name" hold no dot after it.
        const bool hasExtension = lastDot != std::u32string::npos && lastDot > blank;
        // Positions found in the folded text are applied to the unfolded one, which relies on
        // folding keeping the number of characters.
        const std::u32string_view core =
            std::u32string_view(file).substr(0, hasExtension ? lastDot : file.size());
        const std::u32string_view suffix = trimBlanks(core.substr(blank));
        const std::optional<std::int32_t> value = suffixValue(suffix);
        if (!value)
            continue;
        const std::u32string_view stem = std::u32string_view(folded).substr(0, blank);
        Numbering& numbering =
            numbering_[hasExtension ? keyOf(stem, std::u32string_view(folded).substr(lastDot + 1))
                                    : keyOf(stem, std::nullopt)];
        numbering.highest = std::max(numbering.highest, *value);
        // Counts the characters as written, leading zeros included, so after "Scan 007.pdf" comes
        // "Scan 008.pdf".
        numbering.widestSuffix = std::max(numbering.widestSuffix, suffix.size());
    }
}

// Does not reserve the name it returns: until add() is told of it, the same question gets the same
// answer.
std::string NameIndex::freeName(const std::string& fileName, int minDigits,
                                const std::string& pathForErrors) const {
    if (!contains(fileName))
        return fileName;
    // Split at the last dot: "a.tar.gz" becomes stem "a.tar" and extension "gz", so the counter
    // lands before ".gz".
    const size_t dot = fileName.rfind('.');
    const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    const std::u32string foldedStem = FoldCase(DecodeUtf8(stem));
    const std::u32string foldedExt = FoldCase(DecodeUtf8(ext));
    const auto found = numbering_.find(ext.empty() ? keyOf(foldedStem, std::nullopt)
                                                   : keyOf(foldedStem, std::u32string_view(foldedExt)));
    const Numbering numbering = found == numbering_.end() ? Numbering{} : found->second;

    // Checked before adding 1, as the sum would overflow a 32-bit int.
    if (numbering.highest == INT32_MAX)
        throw FiledropError(FiledropError::Overflow,
                            "Überlauf beim Nummerieren von " + pathForErrors + ": der Zähler nach " +
                                std::to_string(numbering.highest) + " passt nicht in 32 Bit");
    const std::string counter = std::to_string(numbering.highest + 1);
    // Including the counter's own length keeps the subtraction below from going under zero: after
    // 99 the counter "100" widens the field from 2 to 3.
    const size_t width =
        std::max({static_cast<size_t>(std::max(minDigits, 2)), numbering.widestSuffix, counter.size()});
    std::string result = stem + " " + std::string(width - counter.size(), '0') + counter;
    if (!ext.empty())
        result += "." + ext;
    return result;
}

} // namespace quillo::filedrop
