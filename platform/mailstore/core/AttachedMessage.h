#pragma once

#include <cstdint>
#include <optional>
#include <string>

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeStream GMimeStream;

namespace quillo::mailstore {

// An attached message (message/rfc822) is exported as its bytes stand in the mail, not as the
// parser would write it again: that would drop what it cannot parse (an attached message without
// a header block becomes a lone "\n") and reformat the rest.
//
// Writes the content of `part` as found in `source` (the mail the parser read, part offsets
// intact) to `fd`, undoing the part's own transfer encoding. `enclosingBoundary` is that of the
// multipart holding the part; none when the part is the mail's whole body. Nothing when the part's
// place in the mail cannot be found; the caller then writes what the parser has.
std::optional<std::uint64_t> WriteAttachedMessageAsItStands(GMimeStream* source, GMimeObject* part,
                                                             const char* enclosingBoundary, int fd,
                                                             const std::string& name);

} // namespace quillo::mailstore
