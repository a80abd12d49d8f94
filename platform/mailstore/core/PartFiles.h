#pragma once

#include <cstddef>
#include <optional>
#include <string>

typedef struct _GMimeObject GMimeObject;

namespace quillo::mailstore {

// A file that a part carries inside its content (a TNEF container, a uuencoded block): listed as
// an attachment of its own, its bytes held by the parsed mail.
struct ExtractedFile {
    std::string name; // as the sender named it; empty when it has none
    std::string bytes;
};

// Unpacking needs a part's whole content in memory, about three times over while its files are
// taken out; larger parts are listed as they are, so that a mail stays well under 100 MB.
constexpr std::size_t MaxUnpackedPartBytes = 16 << 20;

class MailBudget;

// The content of a leaf part with its transfer encoding undone, or nothing when its encoded form
// is larger than MaxUnpackedPartBytes, more than the mail's budget has left to decode, or cannot
// be read.
std::optional<std::string> DecodedContent(GMimeObject* part, MailBudget& budget);

} // namespace quillo::mailstore
