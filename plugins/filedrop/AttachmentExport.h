#pragma once

#include "ExportJournal.h"
#include "ExportWays.h"
#include "FolderNames.h"
#include "WholeExport.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct stat;

namespace quillo::filedrop {

// The plug-in's per-instance state and work: the attachment lists of the last mail handed over,
// and their export into a target directory.
class AttachmentExport {
public:
    // Exports a file to a new file that must not exist yet, whole or not at all; throws FiledropError.
    using CopyFile = std::function<void(const std::string& source, const Destination& destination)>;

    AttachmentExport();
    // For tests: a copy that behaves like another file system.
    explicit AttachmentExport(CopyFile copy);

    // Both lists use the indices 0..n; element 0 carries no attachment. Throws FiledropError
    // when realNames is shorter than davidNames, and then holds no lists at all, so a later
    // processMail never works on the mail before.
    void setAttachments(const std::vector<std::string>& davidNames,
                        const std::vector<std::string>& realNames);

    // Exports every attachment into targetDir and returns the result text ("+..." or "-...").
    // An export that fails outright throws FiledropError; files exported before it stay.
    // With the mail's lasting identity (empty: the host gives none), every export is recorded in
    // the journal before it happens, and what the record shows exported already (the file at its
    // recorded name holding the attachment's bytes, or marked done) is not exported again.
    std::string processMail(const std::string& targetDir, const std::string& mailIdentity = {});

    // The folder plug-ins are loaded from: no attachment is exported into it, into a folder inside
    // it or into a folder on the way to it, compared as folders (ReachOfCodeFolder), so no mail can
    // bring code that a host would load.
    void setCodeFolder(std::string folder) { codeFolder_ = std::move(folder); }

    // The folder of the journals, one per store (default: RecordFolder(), asked at the first mail
    // with an identity).
    void setRecordFolder(std::string folder) { recordFolder_ = std::move(folder); }

private:
    // Told the final path just before each attempt to export there.
    using BeforeExport = std::function<void(const std::string& destination)>;

    // The target folder as opened for one mail.
    struct Target {
        int fd;
        const std::string& path;
        const struct stat& id;
    };
    // The name the attachment was exported under.
    std::string exportOne(const std::string& source, const std::string& ownName, const Target& target,
                          const BeforeExport& before);
    // Under name, or the next free numbered name where the file system finds name taken.
    std::string exportAs(const std::string& source, const std::string& name, const Target& target,
                         const BeforeExport& before);
    // True when the journal shows attachment `position` of the mail exported already.
    bool exportedBefore(ExportJournal& journal, const std::string& mail, std::size_t position,
                        const std::string& source);
    // The journal of the mail's store.
    ExportJournal& journalFor(const std::string& mail);

    std::string codeFolder_;
    std::string recordFolder_;
    std::shared_ptr<ExportJournal> journal_;
    FolderWays ways_;
    CopyFile copy_;
    FolderNames folderNames_;
    std::vector<std::string> davidNames_{std::string()};
    std::vector<std::string> realNames_{std::string()};
};

} // namespace quillo::filedrop
