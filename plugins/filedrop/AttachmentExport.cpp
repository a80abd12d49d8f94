#include "AttachmentExport.h"

#include "AttachmentName.h"
#include "ExclusiveCopy.h"
#include "FiledropError.h"
#include "SichererDateiname.h"

#include <quillo/PathCore.h>

namespace quillo::filedrop {
namespace {

constexpr int kCounterDigits = 3;
constexpr const char* kCrLf = "\r\n";

std::string inFolder(const std::string& folder, const std::string& fileName) {
    if (!folder.empty() && folder.back() == '/')
        return folder + fileName;
    return folder + "/" + fileName;
}

} // namespace

void AttachmentExport::setAttachments(const std::vector<std::string>& davidNames,
                                      const std::vector<std::string>& realNames) {
    if (realNames.size() < davidNames.size())
        throw FiledropError(
            FiledropError::SubscriptOutOfRange,
            "Index außerhalb des gültigen Bereichs: MyAttachmentsRealName hat die obere Grenze " +
                std::to_string(static_cast<long long>(realNames.size()) - 1) + ", MyAttachmentsDavidName " +
                std::to_string(static_cast<long long>(davidNames.size()) - 1));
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
        if (FileOrFolderExist(source) != static_cast<int>(PathKind::File)) {
            errors += kCrLf + ("Der Anhang " + source + " wurde nicht gefunden");
            continue;
        }
        if (FileOrFolderExist(targetDir) != static_cast<int>(PathKind::Folder)) {
            errors += kCrLf + ("Zielverzeichnis " + targetDir + " existiert nicht (mehr)!");
            break;
        }
        const std::string destination =
            SichererDateiname(inFolder(targetDir, AttachmentFileName(realNames_[i])), kCounterDigits);
        CopyToNewFile(source, destination);
        if (FileOrFolderExist(destination) != static_cast<int>(PathKind::File))
            errors += kCrLf + ("Fehler beim Anlegen von Datei " + destination + " aus " + source);
    }
    if (!errors.empty())
        return "-Beim Auslagern der Anhänge traten Fehler auf" + errors;
    return "+" + std::to_string(davidNames_.size() - 1) + " Attachments erfolgreich ausgelagert";
}

} // namespace quillo::filedrop
