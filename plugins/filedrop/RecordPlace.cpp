/*
 * Works out where the export journal lives and creates its folder. RecordFolder derives a path
 * from the environment, RecordFileFor appends a file name chosen from the mail identity, and
 * MakePrivateFolders creates the path one level at a time. The first two only build strings, so a
 * missing folder must be made before a journal can be created in it.
 */
#include "RecordPlace.h"

#include "FiledropError.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::filedrop {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kScopeDigits = 32;

std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // A relative or empty value counts as unset, so the result cannot depend on the current
    // directory.
    return value && *value == '/' ? std::string(value) : std::string();
}

bool isScope(const std::string& text) {
    if (text.size() != kScopeDigits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string RecordFolder() {
    if (const std::string state = absoluteVariable("XDG_STATE_HOME"); !state.empty())
        return state + "/quillo/exports";
    if (const std::string home = absoluteVariable("HOME"); !home.empty())
        return home + "/.local/state/quillo/exports";
    throw FiledropError(FiledropError::PathAccess,
                        "Exportjournal: weder XDG_STATE_HOME noch HOME ist gesetzt, so gibt es keinen "
                        "privaten Ordner für das Exportjournal (HOME setzen)");
}

std::string RecordFileFor(const std::string& folder, const std::string& mailIdentity) {
    const std::string scope = mailIdentity.substr(0, mailIdentity.find(' '));
    // 32 digits with nothing after them are not enough. The digit test also keeps slashes and dots
    // out of the file name.
    const bool scoped = mailIdentity.size() > kScopeDigits && isScope(scope);
    return folder + "/" + (scoped ? scope : std::string("unscoped")) + ".journal";
}

void MakePrivateFolders(const std::string& folder) {
    fs::path made;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        // EEXIST is normal for the upper levels, starting with "/"; mode 0700 applies only to
        // folders made here.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            throw FiledropError::fromErrno(errno, "Exportjournal: Ordner " + made.string() +
                                                      " kann nicht angelegt werden");
    }
}

} // namespace quillo::filedrop
