/*
 * Finds the mail store's root folder from the environment and words the reasons why a program
 * cannot start on it. StoreStartProblem ties the parts together: it looks up the root, then its
 * owner, then the settings file, and returns the first problem as a line of text. ShellCommandLine
 * builds the command that this line can repeat.
 */
#include "StoreLocation.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::mailstore {
namespace fs = std::filesystem;

namespace {

fs::path EnvPath(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset.
    return value && *value ? fs::path(value) : fs::path();
}

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    // A uid without a passwd entry, such as 1007, gives "#1007".
    return entry ? std::string(entry->pw_name) : "#" + std::to_string(uid);
}

} // namespace

fs::path StoreRootFromEnvironment() {
    std::error_code error;
    if (fs::path root = EnvPath("DAVID_ROOT"); !root.empty())
        return fs::absolute(root, error);
    // A relative XDG_DATA_HOME is ignored and the search goes on with HOME.
    if (fs::path data = EnvPath("XDG_DATA_HOME"); data.is_absolute())
        return data / "quillo" / "david";
    if (fs::path home = EnvPath("HOME"); !home.empty())
        return fs::absolute(home, error) / ".local" / "share" / "quillo" / "david";
    return {};
}

bool StoreExistsAt(const fs::path& root) {
    std::error_code error;
    // With the error argument a folder that cannot be searched counts as no store instead of
    // throwing.
    return fs::is_regular_file(root / StoreSettingsFileName, error);
}

std::string NoStoreLine(const fs::path& root) {
    return "no mail store at " + root.string() + "; run `mailstore init`";
}

std::optional<std::string> OtherOwnerForRoot(const fs::path& root) {
    struct stat info{};
    if (geteuid() != 0 || stat(root.c_str(), &info) != 0 || info.st_uid == 0)
        return std::nullopt;
    return UserName(info.st_uid);
}

std::string RunAsOwnerLine(const fs::path& root, const std::string& user, const std::string& command) {
    return "the mail store at " + root.string() + " belongs to " + user + "; run as " + user +
           ": runuser -u " + user + " -- " + command;
}

std::optional<std::string> StoreStartProblem(const std::string& command) {
    const fs::path root = StoreRootFromEnvironment();
    if (root.empty())
        return "neither DAVID_ROOT nor HOME is set, so the mail store cannot be found";
    // Asked before the existence check, so root on another user's folder without a store is told
    // to switch user, not to run init there as root.
    if (const auto owner = OtherOwnerForRoot(root))
        return RunAsOwnerLine(root, *owner, command);
    if (!StoreExistsAt(root))
        return NoStoreLine(root);
    return std::nullopt;
}

std::string ShellCommandLine(int argc, const char* const* argv) {
    std::string line = argc > 0 ? fs::path(argv[0]).filename().string() : std::string();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Arguments made only of these characters go in bare; others, the empty one included, get
        // single quotes.
        const bool plain =
            !arg.empty() && arg.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                  "0123456789-_./=:,+@%") == std::string::npos;
        std::string quoted = "'";
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and opens them again: it's becomes 'it'\''s'.
        for (const char c : arg)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += " " + (plain ? arg : quoted + "'");
    }
    return line;
}

} // namespace quillo::mailstore
