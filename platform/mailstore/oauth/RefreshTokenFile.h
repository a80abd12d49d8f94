#pragma once

#include <filesystem>
#include <string>

namespace quillo::mailstore::oauth {

// The refresh token of an OAuth store, in a private file beside the store's settings. It is read
// with the same checks as the password file, and replaced atomically: a new file (mode 0600) is
// written and flushed, renamed over the old one, and the folder flushed, so a crash leaves the
// old token or the new one, never neither.
class RefreshTokenFile {
public:
    explicit RefreshTokenFile(std::filesystem::path file);

    const std::filesystem::path& path() const { return file_; }
    // Throws StoreError ending "run `mailstore login`" when there is none.
    std::string read() const;
    void save(const std::string& token) const;

private:
    std::filesystem::path file_;
};

} // namespace quillo::mailstore::oauth
