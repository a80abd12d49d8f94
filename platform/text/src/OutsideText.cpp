/*
 * Walks the text one UTF-8 sequence at a time and copies it, writing the bytes of control
 * characters and malformed input as hex escapes. The decoder reports a length and a code point.
 * The code point decides between copying and escaping, and the length moves the loop on.
 */
#include "quillo/OutsideText.h"

#include <cstdint>

namespace quillo {
namespace {

// Length of the valid UTF-8 sequence at `at` (no overlong forms, no surrogates), 0 when none.
std::size_t SequenceLength(std::string_view text, std::size_t at, char32_t* codePoint) {
    // The cast matters where char is signed: a lead such as 0xE2 would otherwise be negative and
    // miss the ranges below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80)
        length = 1, value = lead;
    else if (lead >= 0xC2 && lead <= 0xDF)
        length = 2, value = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3, value = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4, value = lead & 0x07;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, the euro
    // sign.
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i) & 0x3F);
    }
    // Two-byte forms need no overlong check, since leads C0 and C1 were already refused and C2
    // starts at 0x80.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void AppendEscaped(std::string& out, std::string_view bytes) {
    constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += "\\x";
        out += Hex[b >> 4];
        out += Hex[b & 0x0F];
    }
}

} // namespace

std::string EscapeOutsideText(std::string_view text, LineBreaks breaks) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        const std::size_t length = SequenceLength(text, at, &c);
        // Only one byte is consumed, so decoding resumes at the very next byte and a valid
        // character after a broken lead survives.
        if (length == 0) {
            AppendEscaped(out, text.substr(at, 1));
            ++at;
            continue;
        }
        const bool kept = breaks == LineBreaks::Keep && (c == '\n' || c == '\r');
        if (IsControl(c) && !kept)
            AppendEscaped(out, text.substr(at, length));
        else
            out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

} // namespace quillo
