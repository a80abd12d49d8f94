/*
 * Turns UTF-8 into code points and back without losing a byte, and lowers case one code point at a
 * time. A byte that fits no valid sequence becomes a lone low surrogate, a value valid UTF-8
 * cannot hold, so EncodeUtf8 can tell it from real text and restore the byte. Callers that compare
 * names without regard to case decode first and then fold.
 */
#include "quillo/CaselessText.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace quillo {
namespace {

// Byte 0xFF becomes U+DCFF. Bytes below 0x80 are valid alone, so U+DC00..U+DC7F stay unused.
constexpr char32_t kRawByteBase = 0xDC00;

// Length of the UTF-8 sequence led by byte b, 0 when b cannot lead one.
int sequenceLength(unsigned char b) {
    if (b < 0x80)
        return 1;
    // 0xC0 and 0xC1 could lead only overlong forms, and bytes above 0xF4 only values beyond
    // U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

// Decodes one well-formed sequence at text[i..i+len); 0 when it is malformed or overlong.
char32_t decodeSequence(std::string_view text, size_t i, int len) {
    static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // The smallest code point that needs each length, indexed by length; anything below it is
    // overlong.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (i + len > text.size())
        return 0;
    // E2 82 AC: 0xE2 & 0x0F is 2, then 0x82 after the second byte and 0x20AC after the third.
    char32_t cp = static_cast<unsigned char>(text[i]) & leadMask[len];
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return (cp < minimum[len] || cp > 0x10FFFF || surrogate) ? 0 : cp;
}

// The process locale may be "C"; folding must not depend on what the host program set.
locale_t utf8Locale() {
    // Created once and kept for the life of the process; null when the system lacks this locale.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

} // namespace

std::u32string DecodeUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int len = sequenceLength(lead);
        // A NUL byte also gives 0, which is why the test below asks for len == 1 as well.
        const char32_t cp = len == 1 ? lead : (len ? decodeSequence(utf8, i, len) : 0);
        if (len == 1 || cp != 0) {
            out.push_back(cp);
            i += len;
        } else {
            // One byte is taken and decoding resumes at the next, so C3 41 gives U+DCC3 and then
            // "A".
            out.push_back(kRawByteBase + lead);
            ++i;
        }
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t cp : text) {
        // Must come before the three-byte branch, which would write U+DC80 as ED B2 80 instead of
        // the byte 0x80.
        if (cp >= kRawByteBase + 0x80 && cp <= kRawByteBase + 0xFF) {
            out.push_back(static_cast<char>(cp - kRawByteBase));
        } else if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u32string FoldCase(std::u32string_view text) {
    const locale_t loc = utf8Locale();
    std::u32string out(text);
    for (char32_t& cp : out) {
        // ASCII needs no locale, so it folds even when the locale is null; other characters then
        // stay as they are.
        if (cp < 0x80)
            cp = (cp >= 'A' && cp <= 'Z') ? cp + ('a' - 'A') : cp;
        else if (loc != static_cast<locale_t>(nullptr))
            cp = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
    }
    return out;
}

} // namespace quillo
