#include "quillo/AnsiText.h"

#include <array>

namespace quillo {
namespace {

// Windows-1252 bytes 0x80..0x9F. The five undefined ones map to the control characters of the
// same number, so every byte survives a decode and encode round trip.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

bool inHighControlRange(char16_t unit) {
    return unit >= 0x80 && unit <= 0x9F;
}

// The byte for one UTF-16 unit, or 0 with found=false when Windows-1252 has no such character.
char encodeUnit(char16_t unit, bool& found) {
    found = true;
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    for (std::size_t i = 0; i < kHighControlRange.size(); ++i) {
        if (kHighControlRange[i] == unit)
            return static_cast<char>(0x80 + i);
    }
    found = false;
    return 0;
}

} // namespace

QString DecodeCp1252(const QByteArray& bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(inHighControlRange(byte) ? kHighControlRange[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QByteArray EncodeCp1252(const QString& text, int* unmappable) {
    QByteArray bytes;
    bytes.reserve(text.size());
    int missing = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        // A character beyond the basic plane is one character, written as one '?'.
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bool found = false;
        const char byte = encodeUnit(unit, found);
        if (!found)
            ++missing;
        bytes.append(found ? byte : '?');
    }
    if (unmappable)
        *unmappable = missing;
    return bytes;
}

} // namespace quillo
