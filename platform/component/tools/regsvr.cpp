// regsvr PATH [/u]: runs a component library's own registration (or unregistration) entry point,
// so that installers, scripts and people can register a library by hand.

#include "quillo/component.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kHelp = "usage: regsvr PATH [/u]\n"
                              "       regsvr --help | --version\n"
                              "Registers the component classes of the library at PATH in the user's hive\n"
                              "(QUILLO_HIVE); /u removes them again.\n"
                              "\n"
                              "Options:\n"
                              "  /u, -u, --unregister  remove the library's classes instead\n"
                              "  --help                print this help\n"
                              "  --version             print the version\n"
                              "\n"
                              "Exit status:\n"
                              "  0  done\n"
                              "  1  no library at PATH, it cannot be loaded, lacks the entry point, or its\n"
                              "     registration failed\n"
                              "  2  a usage error\n";

// Goes to stderr with status 2, so a script can tell a wrong call from a failed registration;
// --help prints the same text to stdout with status 0.
int usage() {
    std::fputs(kHelp, stderr);
    return 2;
}

bool isUnregisterSwitch(const char* arg) {
    return qc_names_equal(arg, "/u") || qc_names_equal(arg, "-u") || qc_names_equal(arg, "--unregister");
}

} // namespace

int main(int argc, char** argv) {
    // Recognised only as the sole argument; in "regsvr --help /u" the first word is taken as a
    // path.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("regsvr (Quillo) %s\n", QUILLO_VERSION);
        return 0;
    }
    // The switch has to follow the path: "regsvr /u PATH" ends here, because PATH is no switch.
    if (argc < 2 || argc > 3 || (argc == 3 && !isUnregisterSwitch(argv[2])))
        return usage();
    const bool unregister = argc == 3;
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";

    std::error_code ec;
    // dlopen searches the system's library folders for a name without a slash. The absolute form
    // makes a bare "libx.so" mean the file in the current folder.
    const std::filesystem::path path = std::filesystem::absolute(argv[1], ec);
    // `ec` is tested first because the second call overwrites it.
    if (ec || !std::filesystem::is_regular_file(path, ec)) {
        std::fprintf(stderr, "regsvr: no library file at %s\n", argv[1]);
        return 1;
    }
    // Stays loaded until the process ends: its entry point may leave threads or objects behind.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the functions the library needs while loading, so a missing one is
    // reported here and not in the middle of a registration.
    if (!library) {
        std::fprintf(stderr, "regsvr: cannot load %s: %s\n", path.c_str(), dlerror());
        return 1;
    }
    auto run = reinterpret_cast<qc_register_server_fn>(dlsym(library, entry));
    if (!run) {
        std::fprintf(stderr, "regsvr: %s has no entry point %s\n", path.c_str(), entry);
        return 1;
    }
    const int32_t result = run();
    if (result != 0) {
        const char* why = qc_registration_error();
        // The reason may be empty; then the colon is dropped too and the message ends with the
        // error number.
        std::fprintf(stderr, "regsvr: %s in %s failed with error %d%s%s\n", entry, path.c_str(), int(result),
                     *why ? ": " : "", why);
        return 1;
    }
    std::printf("regsvr: %s in %s succeeded.\n", entry, path.c_str());
    return 0;
}
