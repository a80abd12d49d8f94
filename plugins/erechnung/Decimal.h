#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillo::erechnung {

// An exact decimal number as invoices write it ("1234.5", "-0.19"): money is never floating point.
// Holds up to 18 significant digits and up to 9 decimals, enough for amounts, prices and quantities.
// GCC's 128-bit integer: products of two 18-digit numbers fit.
__extension__ typedef __int128 Wide;

class Decimal {
public:
    static constexpr int kMostDecimals = 9;

    Decimal() = default;
    // Parses a plain decimal ("12", "-3.50", "+0.5"); nothing else (no exponent, no blanks inside).
    static std::optional<Decimal> Parse(std::string_view text);
    static Decimal Units(std::int64_t units) { return Decimal(units, 0); }

    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal operator-() const { return Decimal(-mantissa_, scale_); }
    Decimal& operator+=(const Decimal& other) { return *this = *this + other; }
    bool operator==(const Decimal& other) const { return compare(other) == 0; }
    std::strong_ordering operator<=>(const Decimal& other) const { return compare(other) <=> 0; }

    // Rounded half away from zero to `decimals` places, as commercial rounding does.
    Decimal rounded(int decimals) const;
    Decimal divided(std::int64_t divisor, int decimals) const;
    bool isZero() const { return mantissa_ == 0; }

    // "1234.50" with at least `minDecimals` places, for logs and machines.
    std::string text(int minDecimals = 2) const;
    // "1.234,50": German grouping and decimal comma, for people and the book.
    std::string german(int minDecimals = 2) const;

private:
    Decimal(Wide mantissa, int scale);
    int compare(const Decimal& other) const;
    static Decimal Normal(Wide mantissa, int scale);

    Wide mantissa_ = 0;
    int scale_ = 0;
};

} // namespace quillo::erechnung
