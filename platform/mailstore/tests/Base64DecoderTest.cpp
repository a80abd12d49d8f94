#include "Base64Decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quillo::mailstore::Base64Decoder;

namespace {

// Decodes `encoded` handed over in two pieces split at `split`.
std::string DecodedInTwo(const std::string& encoded, std::size_t split) {
    std::vector<unsigned char> out(Base64Decoder::MaxDecodedSize(encoded.size()) + 3);
    Base64Decoder decoder;
    std::size_t n = decoder.step(std::string_view(encoded).substr(0, split), out.data());
    n += decoder.step(std::string_view(encoded).substr(split), out.data() + n);
    n += decoder.finish(out.data() + n);
    return std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(Base64Decoder, GivesTheSameBytesWhereverTheInputIsCut) {
    const struct {
        std::string encoded;
        std::string decoded;
    } cases[] = {
        {"WmVpbGUgMQ0KWmVpbGUgMiE=", "Zeile 1\r\nZeile 2!"},
        {"WmVp\r\nbGUg MQ0K\tWmVp*bGUg\nMiE", "Zeile 1\r\nZeile 2!"}, // junk skipped, no padding
        {"eA==", "x"},
        {"eA", "x"},
        {"eHk", "xy"},
        {"eHk=eHk=", "xy"}, // the first "=" ends the data
        {"WmVpb", "Zei"},   // a single leftover character carries no whole byte
        {"", ""},
    };
    for (const auto& c : cases)
        for (std::size_t split = 0; split <= c.encoded.size(); ++split)
            EXPECT_EQ(DecodedInTwo(c.encoded, split), c.decoded) << c.encoded << " cut at " << split;
}

} // namespace
