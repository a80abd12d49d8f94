#include "AttachmentExport.h"

#include "AttachmentName.h"
#include "Durability.h"
#include "Fd.h"
#include "FiledropError.h"
#include "RecordPlace.h"
#include "RefusedNames.h"
#include "SameBytes.h"
#include "WholeExport.h"

#include <quillo/CodeFolderReach.h>
#include <quillo/PathCore.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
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

bool exists(int folderFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool holdsFile(int folderFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
}

std::string missingFolder(const std::string& targetDir) {
    return "Zielverzeichnis " + targetDir + " existiert nicht (mehr)!";
}

// Why no attachment may go into the target directory; empty when they may.
std::string refusalOf(const std::string& targetDir, const FolderWithoutLinks& opened,
                      const std::string& codeFolder) {
    if (opened.error == ELOOP)
        return "Zielverzeichnis " + targetDir + " führt über den symbolischen Link " + opened.stoppedAt +
               "; dorthin wird nichts ausgelagert";
    if (opened.fd < 0)
        return missingFolder(targetDir);
    // A file put there could be loaded as a plug-in at the next start: code from a mail.
    if (ReachOfCodeFolder(opened, codeFolder) != CodeFolderReach::Apart)
        return "Zielverzeichnis " + targetDir + " ist der Code-Ordner " + codeFolder +
               ", liegt darin oder führt dorthin; dorthin wird nichts ausgelagert";
    return {};
}

} // namespace

AttachmentExport::AttachmentExport()
    : AttachmentExport([this](const std::string& source, const Destination& destination) {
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

std::string AttachmentExport::processMail(const std::string& targetDir, const std::string& mailIdentity) {
    if (davidNames_.size() < 2 || realNames_.size() < 2)
        return "-Kein Anhang - Wird nicht bearbeitet";

    ExportJournal* const journal = mailIdentity.empty() ? nullptr : &journalFor(mailIdentity);
    std::string errors;
    // Opened once, checked once, and every export of the mail goes through this very folder.
    std::optional<Fd> targetFd;
    struct stat folder {};
    for (size_t i = 1; i < davidNames_.size(); ++i) {
        const std::string& source = davidNames_[i];
        struct stat sourceStat {};
        if (!isFile(source) || ::stat(source.c_str(), &sourceStat) != 0) {
            errors += kCrLf + ("Der Anhang " + source + " wurde nicht gefunden");
            continue;
        }
        if (!targetFd) {
            const FolderWithoutLinks opened = OpenFolderWithoutLinks(targetDir);
            targetFd.emplace(opened.fd);
            if (const std::string refusal = refusalOf(targetDir, opened, codeFolder_); !refusal.empty()) {
                errors += kCrLf + refusal;
                break;
            }
        }
        if (::fstat(targetFd->get(), &folder) != 0 || folder.st_nlink == 0) { // removed meanwhile
            errors += kCrLf + missingFolder(targetDir);
            break;
        }
        const Target target{targetFd->get(), targetDir, folder};
        if (journal && exportedBefore(*journal, mailIdentity, i, source))
            continue;
        // The record goes to the disk first where the export does, or where the store's sync at
        // logoff would not take both along together.
        const BeforeExport record = [&](const std::string& destination) {
            if (!journal)
                return;
            const bool durable = !KeepsNothingOnDisk(target.fd) &&
                                 (folder.st_dev != sourceStat.st_dev || journal->device() != folder.st_dev);
            journal->intend(mailIdentity, i, destination, static_cast<std::uint64_t>(sourceStat.st_size),
                            durable);
        };
        const std::string name = exportOne(source, realNames_[i], target, record);
        if (journal)
            journal->markDone(mailIdentity, i);
        if (!holdsFile(target.fd, name))
            errors +=
                kCrLf + ("Fehler beim Anlegen von Datei " + inFolder(targetDir, name) + " aus " + source);
    }
    if (journal)
        journal->markEnded(mailIdentity);
    if (!errors.empty())
        return "-Beim Auslagern der Anhänge traten Fehler auf" + errors;
    return "+" + std::to_string(davidNames_.size() - 1) + " Attachments erfolgreich ausgelagert";
}

ExportJournal& AttachmentExport::journalFor(const std::string& mail) {
    if (recordFolder_.empty())
        recordFolder_ = RecordFolder();
    const std::string file = RecordFileFor(recordFolder_, mail);
    if (!journal_ || journal_->file() != file) {
        MakePrivateFolders(recordFolder_);
        journal_ = ExportJournal::Shared(file);
    }
    return *journal_;
}

// A file at the recorded name with the attachment's bytes was published before an interruption
// kept its done mark from the journal; a done mark stands even where the file is gone, since
// another program may have taken it away already.
bool AttachmentExport::exportedBefore(ExportJournal& journal, const std::string& mail, std::size_t position,
                                      const std::string& source) {
    const auto record = journal.find(mail, position);
    if (!record)
        return false;
    if (record->done)
        return true;
    if (!SameBytes(record->path, source))
        return false;
    journal.markDone(mail, position);
    return true;
}

std::string AttachmentExport::exportOne(const std::string& source, const std::string& ownName,
                                        const Target& target, const BeforeExport& before) {
    const std::string name = AttachmentFileName(ownName);
    try {
        return exportAs(source, name, target, before);
    } catch (const FiledropError& e) {
        // Refused for its form (a share with Windows rules, FAT): once more without it.
        if (e.systemError() == EEXIST || !HoldsRefusedForm(name))
            throw;
        return exportAs(source, WithoutRefusedForms(name), target, before);
    }
}

std::string AttachmentExport::exportAs(const std::string& source, const std::string& name,
                                       const Target& target, const BeforeExport& before) {
    // A name is taken whenever the file system says so, whatever the index believes.
    std::vector<std::string> taken;
    for (;;) {
        const std::string chosen =
            taken.empty() ? folderNames_.freeName(target.fd, target.path, target.id.st_dev, target.id.st_ino,
                                                  name, kCounterDigits)
                          : FolderNames::freeNameBeyond(target.fd, target.path, name, taken, kCounterDigits);
        if (exists(target.fd, chosen) && taken.size() < kMostTakenNames) {
            taken.push_back(chosen);
            continue;
        }
        const Destination destination{target.fd, chosen, inFolder(target.path, chosen)};
        try {
            before(destination.path);
            copy_(source, destination);
            return chosen;
        } catch (const FiledropError& e) {
            if (e.systemError() != EEXIST || taken.size() >= kMostTakenNames)
                throw;
            taken.push_back(chosen);
        }
    }
}

} // namespace quillo::filedrop
