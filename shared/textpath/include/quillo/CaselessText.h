#pragma once

#include <string>
#include <string_view>

namespace quillo {

// UTF-8 text as code points; bytes that are not valid UTF-8 stand for themselves
// (as U+DC80..U+DCFF), so every file name survives the round trip.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

// Lower case for all of Unicode, one code point for one, so positions stay aligned.
std::u32string FoldCase(std::u32string_view text);

} // namespace quillo
