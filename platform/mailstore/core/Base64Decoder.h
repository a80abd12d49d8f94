#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillo::mailstore {

// Streaming base64 decoding as mail needs it: characters outside the alphabet are skipped, the
// first "=" ends the data, and a final group of 2 or 3 characters still gives its 1 or 2 whole
// bytes (some mailers leave the padding off); a single leftover character carries no whole byte.
class Base64Decoder {
public:
    // The most bytes one step over `encodedSize` characters can give.
    static constexpr std::size_t MaxDecodedSize(std::size_t encodedSize) { return encodedSize / 4 * 3 + 3; }

    // Decodes `encoded` into `out` (room for MaxDecodedSize bytes); returns the bytes written.
    std::size_t step(std::string_view encoded, unsigned char* out);
    // The bytes of a final incomplete group (at most 2); call once after the last step.
    std::size_t finish(unsigned char* out);

private:
    std::size_t endAtPadding(unsigned char* out);

    std::uint32_t bits_ = 0;
    int count_ = 0; // characters in bits_, 0..3
    bool ended_ = false;
};

} // namespace quillo::mailstore
