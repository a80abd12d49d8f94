#include "AttachmentExport.h"

#include "AttachmentName.h"
#include "FiledropError.h"
#include "RefusedNames.h"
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
// A folder that ignores case may refuse a few numbered names in a row; beyond that, something else is wrong.
constexpr int kMostTakenNames = 100;

std::string inFolder(const std::string& folder, const std::string& fileName) {
    if (!folder.empty() && folder.back() == '/')
        return folder + fileName;
    return folder + "/" + fileName;
}

bool isFile(const std::string& path) {
    return ExactPathKind(path) == PathKind::File;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

AttachmentExport::AttachmentExport()
    : AttachmentExport([this](const std::string& source, const std::string& destination) {
          ExportFile(source, destination, ways_);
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
    const std::string name = AttachmentFileName(ownName);
    try {
        return exportAs(source, name, targetDir, folder);
    } catch (const FiledropError& e) {
        // Refused for its form (a share with Windows rules, FAT): once more without it.
        if (e.systemError() == EEXIST || !HoldsRefusedForm(name))
            throw;
        return exportAs(source, WithoutRefusedForms(name), targetDir, folder);
    }
}

std::string AttachmentExport::exportAs(const std::string& source, const std::string& name,
                                       const std::string& targetDir, const struct stat& folder) {
    // A name is taken whenever the file system says so, whatever the index believes.
    std::vector<std::string> taken;
    for (;;) {
        const std::string destination = inFolder(
            targetDir, taken.empty()
                           ? folderNames_.freeName(targetDir, folder.st_dev, folder.st_ino, name, kCounterDigits)
                           : FolderNames::freeNameBeyond(targetDir, name, taken, kCounterDigits));
        try {
            if (exists(destination))
                throw FiledropError::fromErrno(EEXIST, "Fehler beim Anlegen von " + destination);
            copy_(source, destination);
            return destination;
        } catch (const FiledropError& e) {
            if (e.systemError() != EEXIST || taken.size() >= kMostTakenNames)
                throw;
            taken.push_back(destination.substr(destination.rfind('/') + 1));
        }
    }
}

} // namespace quillo::filedrop
