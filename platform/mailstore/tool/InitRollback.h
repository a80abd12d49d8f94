#pragma once

#include <filesystem>
#include <set>

namespace quillo::mailstore {

// Whatever `mailstore init` makes in the store's folder (the folder itself and missing folders
// above it, the settings, the refresh-token file, the Maildir) is removed again unless the init
// succeeds: a failed init leaves the store as it found it, or no store at all. What was there
// before is never touched.
class InitRollback {
public:
    explicit InitRollback(std::filesystem::path root);
    ~InitRollback();
    InitRollback(const InitRollback&) = delete;
    InitRollback& operator=(const InitRollback&) = delete;

    void keep() { kept_ = true; }

private:
    std::filesystem::path root_;
    std::filesystem::path firstMade_; // the highest folder that was missing; empty when the root existed
    std::set<std::filesystem::path> before_; // the root's entries before
    bool kept_ = false;
};

} // namespace quillo::mailstore
