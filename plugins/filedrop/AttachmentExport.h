#pragma once

#include "ExportWays.h"
#include "FolderNames.h"

#include <functional>
#include <string>
#include <vector>

struct stat;

namespace quillo::filedrop {

// The plug-in's per-instance state and work: the attachment lists of the last mail handed over,
// and their export into a target directory.
class AttachmentExport {
public:
    // Exports a file to a new file that must not exist yet, whole or not at all; throws FiledropError.
    using CopyFile = std::function<void(const std::string& source, const std::string& destination)>;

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
    std::string processMail(const std::string& targetDir);

private:
    // The path the attachment was exported to.
    std::string exportOne(const std::string& source, const std::string& ownName, const std::string& targetDir,
                          const struct stat& folder);
    // Under name, or the next free numbered name where the file system finds name taken.
    std::string exportAs(const std::string& source, const std::string& name, const std::string& targetDir,
                         const struct stat& folder);

    FolderWays ways_;
    CopyFile copy_;
    FolderNames folderNames_;
    std::vector<std::string> davidNames_{std::string()};
    std::vector<std::string> realNames_{std::string()};
};

} // namespace quillo::filedrop
