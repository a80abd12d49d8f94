#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::mailstore {

namespace fs = std::filesystem;

struct ServerVersion {
    int major = 8;
    int minor = 0;
    std::string text = "8.00";
};

// A Maildir++ tree whose top-level folders are the archives (see ArchiveNames.h). The store
// exists once its settings file does; `init` makes it.
class Store {
public:
    static constexpr const char* SettingsFileName = "quillo-store.conf";
    static constexpr const char* FilesAreaName = "quillo-files";

    explicit Store(fs::path root);

    // DAVID_ROOT, else $XDG_DATA_HOME/quillo/david, else ~/.local/share/quillo/david.
    static fs::path RootFromEnvironment();

    const fs::path& root() const { return root_; }
    bool exists() const;
    void init() const;
    ServerVersion version() const;

    fs::path archiveFolder(std::string_view name) const;
    bool archiveExists(std::string_view name) const;
    // Makes the archive and any missing parent archives; an existing one is kept.
    void createArchive(std::string_view name) const;
    // The display name of an archive folder given by path; throws when it is none of this store.
    std::string archiveAtPath(std::string_view folderPath) const;
    std::vector<std::string> archives() const;

    // Private folder (mode 0700) below which attachment files are materialised.
    fs::path filesArea() const { return root_ / FilesAreaName; }

private:
    fs::path root_;
};

} // namespace quillo::mailstore
