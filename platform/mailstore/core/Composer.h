#pragma once

#include <cstdint>
#include <string>

namespace quillo::mailstore {

// What a new entry holds before it becomes a mail file.
struct Draft {
    std::string subject;
    std::string content;
    int logMark = 0;
};

constexpr const char* LogMarkHeader = "X-Quillo-Log-Mark";

// A complete RFC 5322 message (LF line ends, as Maildir files have) for a new entry. The subject
// is one header whatever it holds: text with control characters or non-ASCII becomes encoded
// words, so CR or LF in it can never start a header of their own. The content is UTF-8 and
// comes back byte for byte.
std::string ComposeEntry(const Draft& draft, std::int64_t unixTime);

} // namespace quillo::mailstore
