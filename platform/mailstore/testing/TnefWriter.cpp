/*
 * Writes a TNEF stream by appending to one string, from the fixed message attributes to a group of
 * attributes for each file. TnefStream sets the order; PutAttribute frames a finished block of
 * data with its level, id, length and checksum, and all numbers go through PutLe. File names
 * arrive as UTF-8 and are decoded once for each of the two encodings they are stored in, and a
 * name that does not fit throws before any stream is returned.
 */
#include "TnefWriter.h"

#include <cstdint>
#include <stdexcept>

namespace quillo::mailstore::testing {
namespace {

constexpr std::uint8_t MessageLevel = 1;
constexpr std::uint8_t AttachmentLevel = 2;
// Attribute ids: the type in the high word, the id in the low one.
constexpr std::uint32_t TnefVersion = 0x00089006;
constexpr std::uint32_t OemCodepage = 0x00069007;
constexpr std::uint32_t MessageClass = 0x00078008;
constexpr std::uint32_t AttachRenddata = 0x00069002;
constexpr std::uint32_t AttachTitle = 0x00018010;
constexpr std::uint32_t AttachData = 0x0006800F;
constexpr std::uint32_t AttachmentProps = 0x00069005;
// MAPI property tags: the id in the high word, the type in the low one.
constexpr std::uint32_t LongFileNameUnicode = 0x3707001F;
constexpr std::uint32_t AttachMethodLong = 0x37050003;

// Low byte first: 0x1234 in 2 bytes is written as 34 12. At most 4 bytes may be asked for, as a
// 32-bit value cannot be shifted further.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void PutAttribute(std::string& out, std::uint8_t level, std::uint32_t id, const std::string& data) {
    out += static_cast<char>(level);
    PutLe(out, id, 4);
    PutLe(out, static_cast<std::uint32_t>(data.size()), 4);
    out += data;
    // The checksum is the sum of the data bytes modulo 65536, without level, id and length: the
    // data 00 00 01 00 gives 1, written as 01 00.
    std::uint32_t checksum = 0;
    for (const char c : data)
        checksum += static_cast<unsigned char>(c);
    PutLe(out, checksum & 0xFFFF, 2);
}

std::u32string CodePoints(const std::string& utf8) {
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte tells how many bytes follow and how many of its own bits count. For C3 A4,
        // extra is 1 and the mask 0x1F, so 3 << 6 | 0x24 gives U+00E4. A sequence cut off at the
        // end of the name makes at() throw.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8.at(i + k)) & 0x3F);
        points += point;
        i += extra + 1;
    }
    return points;
}

std::string Cp1252(const std::string& utf8) {
    std::string out;
    for (const char32_t point : CodePoints(utf8)) {
        if (point > 0xFF)
            throw std::invalid_argument("a test name beyond Latin-1: " + utf8);
        out += static_cast<char>(point);
    }
    return out;
}

std::string Utf16Le(const std::string& utf8) {
    std::string out;
    for (const char32_t point : CodePoints(utf8)) {
        // Each code point becomes one 16-bit unit; surrogate pairs are not written.
        if (point > 0xFFFF)
            throw std::invalid_argument("a test name beyond the BMP: " + utf8);
        PutLe(out, point, 2);
    }
    return out;
}

// One property of a variable type: one value, its length, its bytes padded to four.
void PutVariableProperty(std::string& out, std::uint32_t tag, const std::string& value) {
    PutLe(out, tag, 4);
    PutLe(out, 1, 4);
    PutLe(out, static_cast<std::uint32_t>(value.size()), 4);
    out += value;
    // The length written above leaves the padding out: 6 bytes get 2 more, 8 bytes get none.
    out.append((4 - value.size() % 4) % 4, '\0');
}

} // namespace

std::string TnefStream(const std::vector<TnefFile>& files) {
    std::string out;
    PutLe(out, 0x223E9F78, 4);
    PutLe(out, 0x1234, 2); // the legacy key: any value, readers do not use it
    // The explicit lengths keep the NUL bytes, at which a string made from the bare literal would
    // end.
    PutAttribute(out, MessageLevel, TnefVersion, std::string("\0\0\1\0", 4));
    PutAttribute(out, MessageLevel, OemCodepage, std::string("\xE4\x04\0\0\0\0\0\0", 8));
    PutAttribute(out, MessageLevel, MessageClass, std::string("IPM.Microsoft Mail.Note\0", 24));
    for (const TnefFile& file : files) {
        std::string rendering;
        PutLe(rendering, 1, 2);          // a file
        PutLe(rendering, 0xFFFFFFFF, 4); // no position in the text
        PutLe(rendering, 0, 2);
        PutLe(rendering, 0, 2);
        PutLe(rendering, 0, 4);
        // This attribute has to come first for each file, since TNEF readers take it as the start
        // of a new attachment.
        PutAttribute(out, AttachmentLevel, AttachRenddata, rendering);
        PutAttribute(out, AttachmentLevel, AttachTitle, Cp1252(file.name) + '\0');
        PutAttribute(out, AttachmentLevel, AttachData, file.bytes);
        std::string props;
        // The number of properties that follow, here the attach method and the long file name; it
        // must grow with each one added.
        PutLe(props, 2, 4);
        PutLe(props, AttachMethodLong, 4);
        PutLe(props, 1, 4); // by value
        // The two NUL bytes end the UTF-16 name and count in its length.
        PutVariableProperty(props, LongFileNameUnicode, Utf16Le(file.name) + std::string(2, '\0'));
        PutAttribute(out, AttachmentLevel, AttachmentProps, props);
    }
    return out;
}

} // namespace quillo::mailstore::testing
