/*
 * Builds oversized mails for tests: each builder writes a short header block and then repeats a
 * fragment or a character as often as its argument asks. HostileShapes() puts the builders in a
 * table with their unit and full size, so a caller can loop over it and pass make() a size of its
 * own choice.
 */
#include "HostileMail.h"
#include "HostileMailPieces.h"

#include <string_view>

namespace quillo::mailstore::testing {
namespace {

std::string Parts(std::size_t count) {
    return Head("parts", "multipart/mixed; boundary=b") + Repeat("--b\n\n", count) + "--b--\n";
}

// Each part declares itself a multipart with the same boundary and none is closed, so the next
// delimiter opens a level inside it, not a sibling.
std::string Nesting(std::size_t count) {
    return Head("nesting", "multipart/mixed; boundary=b") +
           Repeat("--b\nContent-Type: multipart/mixed; boundary=b\n\n", count);
}

std::string Messages(std::size_t count) {
    return Head("messages", "message/rfc822") + Repeat("Content-Type: message/rfc822\n\n", count);
}

std::string Headers(std::size_t count) {
    return "From: angreifer@example.org\nSubject: hostile headers\n" + Repeat("X-H: v\n", count) + "\nText\n";
}

std::string LongHeader(std::size_t bytes) {
    return "From: angreifer@example.org\nSubject: hostile long-header\nX-Long: " + std::string(bytes, 'a') +
           "\n\nText\n";
}

// Each continuation line is a blank, 98 letters and a newline, 100 bytes in all: 250 bytes give 2
// lines. The leading blank keeps them all in one field.
std::string FoldedHeader(std::size_t bytes) {
    return "From: angreifer@example.org\nSubject: hostile folded-header\nX-Folded: a\n" +
           Repeat(" " + std::string(98, 'a') + "\n", bytes / 100) + "\nText\n";
}

// Boundaries a parser may read otherwise than as they stand.
std::string Rfc2231Boundary(std::size_t count) {
    // Joined in order, the two numbered pieces give the boundary "bc", which the delimiters use.
    return Head("boundary-2231", "multipart/mixed; boundary*0=b; boundary*1=c") + Repeat("--bc\n\n", count) +
           "--bc--\n";
}

std::string EncodedBoundary(std::size_t count) {
    // The delimiters match only for a parser that decodes the encoded word to "b".
    return Head("boundary-encoded", "multipart/mixed; boundary=\"=?us-ascii?q?b?=\"") +
           Repeat("--b\n\n", count);
}

std::string BlanksAfterBoundary(std::size_t count) {
    return Head("boundary-blanks", "multipart/mixed; boundary=\"b \"") + Repeat("--b \t\r\n\r\n", count);
}

// Each part's body begins without the empty line that ends its header block.
std::string NoEmptyLine(std::size_t count) {
    return Head("no-empty-line", "multipart/mixed; boundary=b") +
           Repeat("--b\nContent-Type: multipart/mixed; boundary=b\n", count);
}

// A digest's parts are messages unless they say otherwise.
std::string Digest(std::size_t count) {
    return Head("digest", "multipart/digest; boundary=b") + Repeat("--b\n\n\n", count);
}

// A multipart without a boundary: everything is text before its first part, held in memory.
std::string Preface(std::size_t bytes) {
    return Head("preface", "multipart/mixed") + Repeat(std::string(99, 'x') + "\n", bytes / 100);
}

} // namespace

const std::vector<HostileShape>& HostileShapes() {
    // Built once, at the first call; the mails themselves exist only when make() runs. 50 << 20 is
    // 52428800 bytes, which gives Preface 524288 lines of 100 bytes.
    static const std::vector<HostileShape> shapes = {
        {"parts", "parts", 1000000, false, Parts},
        {"nesting", "levels", 100000, false, Nesting},
        {"messages", "levels", 100000, false, Messages},
        {"headers", "fields", 1000000, true, Headers},
        {"long-header", "bytes", 50 << 20, true, LongHeader},
        {"folded-header", "bytes", 50 << 20, true, FoldedHeader},
        {"boundary-2231", "parts", 1000000, false, Rfc2231Boundary},
        {"boundary-encoded", "parts", 1000000, false, EncodedBoundary},
        {"boundary-blanks", "parts", 1000000, false, BlanksAfterBoundary},
        {"no-empty-line", "levels", 100000, false, NoEmptyLine},
        {"digest", "parts", 1000000, false, Digest},
        {"preface", "bytes", 50 << 20, false, Preface},
    };
    return shapes;
}

} // namespace quillo::mailstore::testing
