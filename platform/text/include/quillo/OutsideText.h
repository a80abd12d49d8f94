#pragma once

#include <string>
#include <string_view>

namespace quillo {

enum class LineBreaks { Escape, Keep };

// Text that came from outside (a server's words, a mail's subject, a token server's message),
// made safe to show on a terminal, in the journal, a status file or a window: every byte of a
// control character (C0, DEL, C1, the bidirectional and line separator marks) and every byte that
// is no valid UTF-8 becomes "\xNN", so no escape sequence reaches a terminal and no line can be
// forged. Backslashes stay, so escaping twice changes nothing. With LineBreaks::Keep, CR and LF
// stay, for texts of several lines whose outside parts were escaped where they came in.
std::string EscapeOutsideText(std::string_view text, LineBreaks breaks = LineBreaks::Escape);

} // namespace quillo
