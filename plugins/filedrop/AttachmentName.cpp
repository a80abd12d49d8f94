#include "AttachmentName.h"

#include "CaselessText.h"

namespace quillo::filedrop {
namespace {

constexpr std::string_view kFallbackName = "Anhang";
// NAME_MAX is 255 bytes; the free-name routine may add a blank and a ten-digit counter.
constexpr size_t kMaxNameBytes = 240;
constexpr size_t kMaxKeptExtensionBytes = 16;

bool isControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

std::string withoutControls(std::string_view name) {
    std::u32string text = DecodeUtf8(name);
    for (char32_t& cp : text)
        if (isControl(cp))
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
    const std::string name = shortened(withoutControls(bare));
    if (name.empty() || name == "." || name == "..")
        return std::string(kFallbackName);
    return name;
}

} // namespace quillo::filedrop
