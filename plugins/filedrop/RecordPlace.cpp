#include "RecordPlace.h"

#include "FiledropError.h"

#include <quillo/FolderTrust.h>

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

[[noreturn]] void refused(const std::string& why) {
    throw FiledropError(FiledropError::PermissionDenied, why);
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
    const bool scoped = mailIdentity.size() > kScopeDigits && isScope(scope);
    return folder + "/" + (scoped ? scope : std::string("unscoped")) + ".journal";
}

void MakePrivateFolders(const std::string& folder) {
    fs::path made;
    for (const fs::path& part : fs::path(folder)) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            throw FiledropError::fromErrno(errno, "Exportjournal: Ordner " + made.string() +
                                                      " kann nicht angelegt werden");
    }
}

void CheckRecordTrusted(int fd, const std::string& file) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw FiledropError::fromErrno(errno, "Exportjournal " + file + " kann nicht geprüft werden");
    if (!S_ISREG(info.st_mode))
        refused("Exportjournal " + file + " ist keine gewöhnliche Datei und wird nicht verwendet");
    if (info.st_uid != ::geteuid())
        refused("Exportjournal " + file +
                " gehört einem anderen Benutzer und wird nicht verwendet (es muss dem Benutzer gehören, "
                "der Quillo ausführt)");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        refused("Exportjournal " + file +
                " darf von anderen geändert werden und wird nicht verwendet (chmod go-w)");
    const auto untrusted = FirstUntrustedFolder(fs::path(file).parent_path());
    if (!untrusted)
        return;
    const std::string folder = "Der Ordner " + untrusted->folder.string() + " über dem Exportjournal " + file;
    switch (untrusted->doubt) {
    case UntrustedFolder::Doubt::Uninspectable:
        throw FiledropError::fromErrno(untrusted->error, folder + " kann nicht geprüft werden");
    case UntrustedFolder::Doubt::OtherOwner:
        refused(folder +
                " gehört einem anderen Benutzer, der das Journal ersetzen könnte; es wird nicht verwendet");
    case UntrustedFolder::Doubt::WritableByOthers:
        refused(
            folder +
            " darf von anderen geändert werden, die das Journal ersetzen könnten; es wird nicht verwendet "
            "(chmod go-w)");
    }
}

} // namespace quillo::filedrop
