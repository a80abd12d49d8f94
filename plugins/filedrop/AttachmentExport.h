#pragma once

#include <string>
#include <vector>

namespace quillo::filedrop {

// The plug-in's per-instance state and work: the attachment lists of the last mail handed over,
// and their export into a target directory.
class AttachmentExport {
public:
    // Both lists use the indices 0..n; element 0 carries no attachment. Throws FiledropError
    // when realNames is shorter than davidNames.
    void setAttachments(const std::vector<std::string>& davidNames,
                        const std::vector<std::string>& realNames);

    // Copies every attachment into targetDir and returns the result text ("+..." or "-...").
    // A copy that fails outright throws FiledropError; files copied before it stay.
    std::string processMail(const std::string& targetDir) const;

private:
    std::vector<std::string> davidNames_{std::string()};
    std::vector<std::string> realNames_{std::string()};
};

} // namespace quillo::filedrop
