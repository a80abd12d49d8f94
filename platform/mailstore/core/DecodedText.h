#pragma once

#include "GObjectPtr.h"

#include <cstddef>
#include <optional>
#include <string>

typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeStream GMimeStream;

namespace quillo::mailstore {

// The content of a leaf part with its transfer encoding undone (and, with `toUtf8`, its charset
// converted to UTF-8), to be read in pieces: nothing is held whole. Null when the part has none.
GObjectPtr<GMimeStream> DecodedStream(GMimeObject* part, bool toUtf8);

// A text part's decoded text, made valid UTF-8 without control characters (CleanText).
struct PartText {
    std::string text;
    bool cut = false; // the text went on beyond the limit
};
// At most `limit` bytes of it, cut before a character; stops when the program is asked to end.
PartText ReadPartText(GMimeObject* part, std::size_t limit);

// Cuts `text` to at most `limit` bytes, before a character.
void CutText(std::string& text, std::size_t limit);

// The largest text a body field carries; a longer one is cut there and ends with CutNote.
constexpr std::size_t MaxBodyTextBytes = 2 << 20;
constexpr const char* CutNote = "\n\n[Text nach 2 MiB gekürzt; die Nachricht enthält ihn ganz.]\n";

} // namespace quillo::mailstore
