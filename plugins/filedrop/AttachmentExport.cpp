#include "AttachmentExport.h"

#include "AttachmentName.h"
#include "ExclusiveCopy.h"
#include "FiledropError.h"
#include "SichererDateiname.h"

#include <quillo/PathCore.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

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

bool isFolder(const std::string& path) {
    return ExactPathKind(path) == PathKind::Folder;
}

bool isFile(const std::string& path) {
    return ExactPathKind(path) == PathKind::File;
}

} // namespace

AttachmentExport::AttachmentExport() : AttachmentExport(CopyToNewFile) {}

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

std::string AttachmentExport::processMail(const std::string& targetDir) const {
    if (davidNames_.size() < 2 || realNames_.size() < 2)
        return "-Kein Anhang - Wird nicht bearbeitet";

    std::string errors;
    for (size_t i = 1; i < davidNames_.size(); ++i) {
        const std::string& source = davidNames_[i];
        if (!isFile(source)) {
            errors += kCrLf + ("Der Anhang " + source + " wurde nicht gefunden");
            continue;
        }
        if (!isFolder(targetDir)) {
            errors += kCrLf + ("Zielverzeichnis " + targetDir + " existiert nicht (mehr)!");
            break;
        }
        exportOne(source, realNames_[i], targetDir, errors);
    }
    if (!errors.empty())
        return "-Beim Auslagern der Anhänge traten Fehler auf" + errors;
    return "+" + std::to_string(davidNames_.size() - 1) + " Attachments erfolgreich ausgelagert";
}

void AttachmentExport::exportOne(const std::string& source, const std::string& ownName,
                                 const std::string& targetDir, std::string& errors) const {
    const std::string name = AttachmentFileName(ownName);
    std::string destination = SichererDateiname(inFolder(targetDir, name), kCounterDigits);
    try {
        copy_(source, destination);
    } catch (const FiledropError& e) {
        if (!refusedForItsName(e, name))
            throw;
        destination = SichererDateiname(inFolder(targetDir, withoutWindowsRefused(name)), kCounterDigits);
        copy_(source, destination);
    }
    if (!isFile(destination))
        errors += kCrLf + ("Fehler beim Anlegen von Datei " + destination + " aus " + source);
}

} // namespace quillo::filedrop
