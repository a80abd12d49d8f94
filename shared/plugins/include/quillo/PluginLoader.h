#pragma once

#include "quillo/PluginTable.h"
#include "quillo/Ui.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace quillo::plugins {

// The interface levels hosts accept.
inline constexpr int32_t kLowestInterfaceLevel = 1;
inline constexpr int32_t kHighestInterfaceLevel = 2;
// How long loading waits for a library's own registration before it goes on without it.
inline constexpr std::chrono::milliseconds kRegistrationWait{5000};
// Shown as the version of a plug-in whose Version cannot be read.
inline constexpr const char* kUnknownVersion = "?";

// The program that loads: its name titles the messages and the refusal text; only the scanner
// reads each plug-in's Version.
struct HostProgram {
    QString name;
    bool readsVersion = false;

    static HostProgram scanner() { return {QStringLiteral("Quillo"), true}; }
    static HostProgram settingsTool() { return {QStringLiteral("QuilloControl"), false}; }
};

// Results of RegisterDLL.
enum RegisterResult : int { Registered = 0, RegistrationFailed = 5, NoSuchFile = 53 };

// Runs the library's own registration ("DllRegisterServer") on a thread of its own and waits for it
// at most `wait`. A registration still running after that counts as failed; its library then stays
// loaded and the thread is left to finish on its own.
int RegisterDLL(const QString& libraryPath, std::chrono::milliseconds wait = kRegistrationWait);

// Fills a PluginTable from a code folder of "*.dll" plug-in libraries.
class PluginLoader {
public:
    PluginLoader(PluginTable& table, Ui& ui, HostProgram host,
                 std::chrono::milliseconds registrationWait = kRegistrationWait);

    // Empties the table, then registers, creates and checks every plug-in library of the folder.
    // Libraries whose class cannot be created are skipped silently; a library that others could
    // have changed (see WhyLibraryUnsafe) and a refused interface level are reported in a message
    // box, and the library is neither registered nor loaded.
    void LoadPlugins(const QString& codeFolder);

    // The number of the plug-in `name` (without regard to case), loading it from the code folder
    // if need be (it must be registered already); 0 when it is not available.
    int16_t FindOrLoadPlugin(const QString& codeFolder, const QString& name);

    // Empties the table and enters only the registered PROBEMOD plug-in, level 1, unchecked.
    // When it cannot be created or asked for its version, reports that and ends the program
    // through the Ui.
    void LoadDebugPlugin();

private:
    // The plug-in's level, 0 when it cannot be read; reports and returns false outside the
    // accepted levels, naming the plug-in as `shownName`.
    bool acceptLevel(const component::Object& instance, const QString& shownName, int32_t& level);
    QString versionOf(const component::Object& instance) const;
    // True when the library may be loaded (see WhyLibraryUnsafe); else reports why, false.
    bool mayLoad(const QString& libraryPath);

    PluginTable& table_;
    Ui& ui_;
    HostProgram host_;
    std::chrono::milliseconds registrationWait_;
};

} // namespace quillo::plugins
