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
    bool moreBlocks = false; // a clean block beyond `maxBlocks` stayed in the text, with all after it
};

// Takes the first `maxBlocks` blocks that decode cleanly out of `text`; a block with a line that
// is too short, a character outside the alphabet, a length its data does not give or no "end"
// stays in the text. Nothing when no block was taken and none was left for `maxBlocks`. Stops
// with a StoreError when the program is asked to end.
std::optional<UuSplit> TakeUuBlocks(std::string_view text, std::size_t maxBlocks);

} // namespace quillo::mailstore
