#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

namespace quillo::mailstore {

namespace fs = std::filesystem;
class MailMessage;

// The private folder of one connection where attachment files are materialised:
// <store>/quillo-files/c<pid>-XXXXXX/e<n>-<random>.$NN. The folder is made with mode 0700 by
// mkdtemp (exclusive, unpredictable), every file with O_EXCL | O_NOFOLLOW and a random name.
// Removal never follows symlinks. Folders of processes that no longer run are swept on creation.
class FileArea {
public:
    explicit FileArea(const fs::path& filesRoot);
    ~FileArea();
    FileArea(const FileArea&) = delete;
    FileArea& operator=(const FileArea&) = delete;

    // Decodes every attachment of `message` into a new entry folder; returns the base path to
    // which ".$" and the two upper-case hex digits of the attachment's number are appended.
    fs::path materialise(const MailMessage& message);
    // Removes what `materialise` made for the base path.
    void release(const fs::path& base);
    // Removes the connection's folder and everything in it.
    void releaseAll();

    static std::string FileSuffix(std::size_t number); // ".$01" for 1, ".$00" for 256

private:
    fs::path folder_;
    std::unordered_map<std::string, std::size_t> fileCounts_; // by base path
    std::uint64_t entries_ = 0;
};

} // namespace quillo::mailstore
