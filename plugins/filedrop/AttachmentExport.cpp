#include "AttachmentExport.h"

#include "AttachmentName.h"
#include "FiledropError.h"
#include "WholeExport.h"

#include <quillo/PathCore.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <sys/stat.h>

namespace quillo::filedrop {
namespace {

constexpr int kCounterDigits = 3;
constexpr const char* kCrLf = "\r\n";

// What a share mounted with Windows rules refuses in a name; Linux itself refuses none of them.
constexpr std::string_view kWindowsRefused = "<>:\"\\|?*";

std::string inFolder(const std::string& folder, const std::string& fileName) {
    if (!folder.empty() && folder.back() == '/')
        return folder + fileName;
    return folder + "/" + fileName;
}

bool isWindowsRefused(char c) {
    return kWindowsRefused.find(c) != std::string_view::npos;
}

// Such a file system answers a name with one of these characters with EINVAL (or EILSEQ).
bool refusedForItsName(const FiledropError& e, const std::string& name) {
    const int err = e.systemError();
    return (err == EINVAL || err == EILSEQ) &&
           std::any_of(name.begin(), name.end(), [](char c) { return isWindowsRefused(c); });
}

std::string withoutWindowsRefused(std::string name) {
    std::replace_if(name.begin(), name.end(), isWindowsRefused, '_');
    return name;
}

bool isFile(const std::string& path) {
    return ExactPathKind(path) == PathKind::File;
}

} // namespace

AttachmentExport::AttachmentExport()
    : AttachmentExport([](const std::string& source, const std::string& destination) {
          ExportFile(source, destination);
      }) {}

AttachmentExport::AttachmentExport(CopyFile copy) : copy_(std::move(copy)) {}

void AttachmentExport::setAttachments(const std::vector<std::string>& davidNames,
                                      const std::vector<std::string>& realNames) {
    if (realNames.size() < davidNames.size()) {
        davidNames_.assign(1, std::string());
        realNames_.assign(1, std::string());
        throw FiledropError(
            FiledropError::SubscriptOutOfRange,
            "Index außerhalb des gültigen Bereichs: MyAttachmentsRealName hat die obere Grenze " +
                std::to_string(static_cast<long long>(realNames.size()) - 1) + ", MyAttachmentsDavidName " +
                std::to_string(static_cast<long long>(davidNames.size()) - 1));
    }
    davidNames_.assign(davidNames.begin(), davidNames.end());
    realNames_.assign(realNames.begin(), realNames.begin() + static_cast<std::ptrdiff_t>(davidNames.size()));
    if (!davidNames_.empty()) {
        davidNames_[0].clear();
        realNames_[0].clear();
    }
}

std::string AttachmentExport::processMail(const std::string& targetDir) {
    if (davidNames_.size() < 2 || realNames_.size() < 2)
        return "-Kein Anhang - Wird nicht bearbeitet";

    std::string errors;
    for (size_t i = 1; i < davidNames_.size(); ++i) {
        const std::string& source = davidNames_[i];
        if (!isFile(source)) {
            errors += kCrLf + ("Der Anhang " + source + " wurde nicht gefunden");
            continue;
        }
        struct stat folder {};
        if (targetDir.empty() || ::stat(targetDir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            errors += kCrLf + ("Zielverzeichnis " + targetDir + " existiert nicht (mehr)!");
            break;
        }
        const std::string destination = exportOne(source, realNames_[i], targetDir, folder);
        if (!isFile(destination))
            errors += kCrLf + ("Fehler beim Anlegen von Datei " + destination + " aus " + source);
    }
    if (!errors.empty())
        return "-Beim Auslagern der Anhänge traten Fehler auf" + errors;
    return "+" + std::to_string(davidNames_.size() - 1) + " Attachments erfolgreich ausgelagert";
}

std::string AttachmentExport::exportOne(const std::string& source, const std::string& ownName,
                                        const std::string& targetDir, const struct stat& folder) {
    const auto exportAs = [&](const std::string& name) {
        std::string destination = inFolder(
            targetDir, folderNames_.freeName(targetDir, folder.st_dev, folder.st_ino, name, kCounterDigits));
        copy_(source, destination);
        return destination;
    };
    const std::string name = AttachmentFileName(ownName);
    try {
        return exportAs(name);
    } catch (const FiledropError& e) {
        if (!refusedForItsName(e, name))
            throw;
        return exportAs(withoutWindowsRefused(name));
    }
}

} // namespace quillo::filedrop
