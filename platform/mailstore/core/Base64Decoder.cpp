/*
 * Turns base64 text that arrives in pieces of arbitrary size into bytes, carrying an incomplete
 * group from one step to the next in bits_ and count_. A table gives each input byte its 6-bit
 * value or one of two markers. Unbroken quartets are decoded four characters at a time, and the
 * rest goes one character at a time. A padding character or finish ends the stream through
 * endAtPadding, and from then on step and finish write nothing.
 */
#include "Base64Decoder.h"

#include <array>

namespace quillo::mailstore {
namespace {

// Both markers have the top two bits set, while real ranks stay within 0..63, so a single test
// against 0xC0 tells them apart.
constexpr std::uint8_t Skip = 0xFF;
constexpr std::uint8_t Padding = 0xFE;

constexpr std::array<std::uint8_t, 256> MakeRanks() {
    std::array<std::uint8_t, 256> ranks{};
    ranks.fill(Skip);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        ranks[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    ranks['='] = Padding;
    return ranks;
}

constexpr std::array<std::uint8_t, 256> Ranks = MakeRanks();

// Bytes of a group of `count` characters (2 or 3) held in the low bits of `bits`.
std::size_t PartialGroup(std::uint32_t bits, int count, unsigned char* out) {
    // Two characters hold 12 bits, of which the low 4 are filler: "QQ" gives 16 << 6 | 16 = 1040,
    // and 1040 >> 4 is 65, "A".
    if (count == 2) {
        out[0] = static_cast<unsigned char>(bits >> 4);
        return 1;
    }
    if (count == 3) {
        out[0] = static_cast<unsigned char>(bits >> 10);
        out[1] = static_cast<unsigned char>(bits >> 2);
        return 2;
    }
    return 0;
}

} // namespace

std::size_t Base64Decoder::step(std::string_view encoded, unsigned char* out) {
    if (ended_)
        return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(encoded.data());
    const auto* const end = in + encoded.size();
    unsigned char* const start = out;
    while (in < end) {
        // Whole lines of clean quartets are the usual case: take four characters at once.
        if (count_ == 0) {
            while (end - in >= 4) {
                const std::uint32_t a = Ranks[in[0]], b = Ranks[in[1]], c = Ranks[in[2]], d = Ranks[in[3]];
                // Leaves `in` where it is, so the loop below takes these characters singly and the
                // fast path resumes once count_ is 0 again.
                if ((a | b | c | d) & 0xC0)
                    break;
                const std::uint32_t v = a << 18 | b << 12 | c << 6 | d;
                out[0] = static_cast<unsigned char>(v >> 16);
                out[1] = static_cast<unsigned char>(v >> 8);
                out[2] = static_cast<unsigned char>(v);
                out += 3;
                in += 4;
            }
            if (in == end)
                break;
        }
        const std::uint8_t rank = Ranks[*in++];
        if (rank == Skip)
            continue;
        // Ends the call at once: the rest of `encoded` is dropped, and the count covers the bytes
        // already written plus those of the open group.
        if (rank == Padding)
            return static_cast<std::size_t>(out - start) + endAtPadding(out);
        // Up to three characters may stem from earlier calls, so a step can write more than its
        // own input holds: with 3 carried, 5 new ones complete two groups, 6 bytes.
        bits_ = bits_ << 6 | rank;
        if (++count_ == 4) {
            out[0] = static_cast<unsigned char>(bits_ >> 16);
            out[1] = static_cast<unsigned char>(bits_ >> 8);
            out[2] = static_cast<unsigned char>(bits_);
            out += 3;
            bits_ = 0;
            count_ = 0;
        }
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t Base64Decoder::endAtPadding(unsigned char* out) {
    ended_ = true;
    const std::size_t written = PartialGroup(bits_, count_, out);
    bits_ = 0;
    count_ = 0;
    return written;
}

std::size_t Base64Decoder::finish(unsigned char* out) {
    // After padding the open group has already been written, so there is nothing left to give.
    if (ended_)
        return 0;
    return endAtPadding(out);
}

} // namespace quillo::mailstore
