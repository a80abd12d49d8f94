/*
 * Builds large test input from repeated text and a header block that ends in its blank line, so a
 * caller appends the body directly.
 */
#pragma once

// What every hostile mail is built from.

#include <string>
#include <string_view>

namespace quillo::mailstore::testing {

inline std::string Repeat(std::string_view piece, std::size_t count) {
    // A count of 0 gives an empty string.
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

inline std::string Head(const char* shape, std::string_view contentType) {
    return std::string("From: angreifer@example.org\nSubject: hostile ") + shape +
           "\nContent-Type: " + std::string(contentType) + "\n\n";
}

} // namespace quillo::mailstore::testing
