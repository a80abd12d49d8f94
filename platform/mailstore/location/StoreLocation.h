#pragma once

// Where the mail store lies and whose it is, for every program that touches it: one clear line
// for the faults an administrator makes before the store can even be opened.

#include <filesystem>
#include <optional>
#include <string>

namespace quillo::mailstore {

// sysexits' EX_CONFIG: a service manager does not restart a program that ends with it.
inline constexpr int kExitConfig = 78;

inline constexpr const char* StoreSettingsFileName = "quillo-store.conf";

// DAVID_ROOT, else $XDG_DATA_HOME/quillo/david, else ~/.local/share/quillo/david; empty when
// neither DAVID_ROOT nor HOME is set.
std::filesystem::path StoreRootFromEnvironment();

// The store exists once its settings file does; `mailstore init` makes it.
bool StoreExistsAt(const std::filesystem::path& root);

// "no mail store at ROOT; run `mailstore init`"
std::string NoStoreLine(const std::filesystem::path& root);

// The user who owns the store's root folder, when root runs a program on it and that user is not
// root; nothing when the folder does not exist yet.
std::optional<std::string> OtherOwnerForRoot(const std::filesystem::path& root);

// "the mail store at ROOT belongs to USER; run as USER: runuser -u USER -- COMMAND"
std::string RunAsOwnerLine(const std::filesystem::path& root, const std::string& user,
                           const std::string& command);

// What keeps a program from opening the store, as one line, or nothing: no place for a store, root
// on another user's store, no store at all. `command` is the program's command line, for the hint.
std::optional<std::string> StoreStartProblem(const std::string& command);

// The program's name and arguments as a shell takes them back: what the hint above tells to run.
std::string ShellCommandLine(int argc, const char* const* argv);

} // namespace quillo::mailstore
