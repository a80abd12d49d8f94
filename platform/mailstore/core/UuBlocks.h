#pragma once

#include "PartFiles.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillo::mailstore {

// A text with the uuencoded files it carried ("begin 644 name" ... "end") taken out.
struct UuSplit {
    std::string text; // the lines around the blocks
    std::vector<ExtractedFile> files;
};

// Takes every block that decodes cleanly out of `text`; a block with a line that is too short, a
// character outside the alphabet or no "end" stays in the text. Nothing when no block was taken.
std::optional<UuSplit> TakeUuBlocks(std::string_view text);

} // namespace quillo::mailstore
