/*
 * Gives a test a folder that lives as long as its object, and builds the paths of fixture files.
 */
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace quillo::mailstore::testing {

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    explicit TempDir(const std::filesystem::path& parent = std::filesystem::temp_directory_path()) {
        std::string pattern = (parent / "mailstore-test-XXXXXX").string();
        // mkdtemp writes the name it chose over the six X, so pattern holds the real path
        // afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temp folder");
        path_ = pattern;
    }
    ~TempDir() {
        // With an error_code remove_all reports failures there and the destructor does not throw.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::filesystem::path Fixture(const char* name) {
    return std::filesystem::path(MAILSTORE_FIXTURES) / name;
}

} // namespace quillo::mailstore::testing
