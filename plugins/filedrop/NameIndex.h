#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quillo::filedrop {

// What the numbered-name rule needs to know of a folder's entries, kept so that choosing a name
// costs the same in a folder of 30,000 files as in an empty one. For every blank in an entry's
// name it records, under the case-folded text before the blank and the entry's extension, the
// highest number and the widest suffix that follow; choosing a name then looks up one key.
class NameIndex {
public:
    // Every entry of the open folder, "." and ".." left out. Throws FiledropError naming folder
    // when it cannot be read.
    static NameIndex OfFolder(int folderFd, const std::string& folder);

    void add(std::string_view fileName);
    bool contains(const std::string& fileName) const { return names_.contains(fileName); }
    std::size_t size() const { return names_.size(); }

    // fileName itself when no entry has that name, else the stem, a blank and the next counter
    // after the highest numbered sibling, zero-padded to at least minDigits (at least 2) digits and
    // widened to the widest suffix in use, then the extension. A suffix whose number does not fit
    // into 32 bits is no number. Throws FiledropError (naming pathForErrors) when the counter does not.
    std::string freeName(const std::string& fileName, int minDigits, const std::string& pathForErrors) const;

private:
    struct Numbering {
        std::int32_t highest = 0;
        std::size_t widestSuffix = 0;
    };

    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, Numbering> numbering_;
};

} // namespace quillo::filedrop
