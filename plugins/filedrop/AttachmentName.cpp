#include "AttachmentName.h"

#include <quillo/CaselessText.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace quillo::filedrop {
namespace {

constexpr std::string_view kFallbackName = "Anhang";
// NAME_MAX is 255 bytes; the free-name routine may add a blank and a ten-digit counter.
constexpr size_t kMaxNameBytes = 240;
constexpr size_t kMaxKeptExtensionBytes = 16;

bool isControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

// Characters that show nothing, yet reorder or hide what a name shows ("invoice\u202Efdp.exe" reads
// as "invoiceexe.pdf") or pass for a blank or an empty name: Unicode's format characters (category
// Cf), the invisible fillers (Hangul U+115F, U+1160, U+3164, U+FFA0; Khmer U+17B4, U+17B5; the
// grapheme joiner U+034F; Mongolian U+180B-U+180F) and the line and paragraph separators.
constexpr std::pair<char32_t, char32_t> kInvisibleCharacters[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0x3164, 0x3164},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool isInvisible(char32_t cp) {
    const auto after = std::upper_bound(std::begin(kInvisibleCharacters), std::end(kInvisibleCharacters), cp,
                                        [](char32_t c, const auto& range) { return c < range.first; });
    return after != std::begin(kInvisibleCharacters) && cp <= std::prev(after)->second;
}

std::string withoutInvisibles(std::string_view name) {
    std::u32string text = DecodeUtf8(name);
    for (char32_t& cp : text)
        if (isControl(cp) || isInvisible(cp))
            cp = U'_';
    return EncodeUtf8(text);
}

// Cuts text to at most maxBytes without splitting a UTF-8 sequence.
std::string cutAtCharacter(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

// Keeps a short extension so the file still opens with the right program.
std::string shortened(const std::string& name) {
    if (name.size() <= kMaxNameBytes)
        return name;
    const size_t dot = name.rfind('.');
    const bool keepExtension =
        dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes;
    if (!keepExtension)
        return cutAtCharacter(name, kMaxNameBytes);
    const std::string_view ext = std::string_view(name).substr(dot);
    return cutAtCharacter(std::string_view(name).substr(0, dot), kMaxNameBytes - ext.size()) +
           std::string(ext);
}

} // namespace

std::string AttachmentFileName(std::string_view ownName) {
    const size_t lastSeparator = ownName.find_last_of("\\/:");
    const std::string_view bare =
        lastSeparator == std::string_view::npos ? ownName : ownName.substr(lastSeparator + 1);
    const std::string name = shortened(withoutInvisibles(bare));
    if (name.empty() || name == "." || name == "..")
        return std::string(kFallbackName);
    // A hidden export would go unseen (".bashrc"), and one of the form of an export in progress
    // would be taken for a killed export's leftover and removed.
    if (name.front() == '.')
        return "_" + name.substr(1);
    return name;
}

} // namespace quillo::filedrop
