/*
 * Keeps a value as a whole number and a count of decimal places, so that 12.5 is 125 with scale 1.
 * Operands of different scales are brought to the larger scale before they are added or compared.
 * Results of parsing, adding and multiplying go through Normal, which strips trailing zeros and
 * ends in the range-checking constructor.
 */
#include "Decimal.h"

#include <algorithm>
#include <stdexcept>

namespace quillo::erechnung {
namespace {

constexpr int kMostDigits = 18;

Wide Power10(int n) {
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

// A product of two invoice numbers stays far below this; beyond it the arithmetic would lie.
const Wide kLimit = Power10(36);

void CheckRange(Wide m) {
    if (m > kLimit || m < -kLimit)
        throw std::overflow_error("Betrag außerhalb des rechenbaren Bereichs");
}

} // namespace

Decimal::Decimal(Wide mantissa, int scale) : mantissa_(mantissa), scale_(scale) {
    CheckRange(mantissa_);
}

// 250 with scale 2 becomes 25 with scale 1; whole numbers keep their zeros because the loop stops
// at scale 0.
Decimal Decimal::Normal(Wide mantissa, int scale) {
    while (scale > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --scale;
    }
    return Decimal(mantissa, scale);
}

std::optional<Decimal> Decimal::Parse(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    Wide mantissa = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    bool any = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        any = true;
        // Zeros past the ninth decimal are skipped without touching mantissa or scale, so
        // "1.0000000000" still parses.
        if (point && scale == kMostDecimals) {
            if (c != '0')
                return std::nullopt; // more precision than any invoice carries
            continue;
        }
        // Leading zeros do not use up the 18 digits: "000.05" counts as one digit.
        if (mantissa != 0 || c != '0')
            ++digits;
        if (digits > kMostDigits)
            return std::nullopt;
        mantissa = mantissa * 10 + (c - '0');
        if (point)
            ++scale;
    }
    // Refuses an empty text, a lone sign and a lone point, while "5." and ".5" pass.
    if (!any)
        return std::nullopt;
    return Normal(negative ? -mantissa : mantissa, scale);
}

int Decimal::compare(const Decimal& other) const {
    const int scale = std::max(scale_, other.scale_);
    const Wide a = mantissa_ * Power10(scale - scale_);
    const Wide b = other.mantissa_ * Power10(scale - other.scale_);
    return a < b ? -1 : (a > b ? 1 : 0);
}

Decimal Decimal::operator+(const Decimal& other) const {
    // 1.5 + 0.25 becomes 150 + 25 at scale 2, giving 175, or 1.75.
    const int scale = std::max(scale_, other.scale_);
    return Normal(mantissa_ * Power10(scale - scale_) + other.mantissa_ * Power10(scale - other.scale_),
                  scale);
}

Decimal Decimal::operator-(const Decimal& other) const {
    return *this + -other;
}

Decimal Decimal::operator*(const Decimal& other) const {
    // Scales add up when multiplying, so nine decimals on both sides give up to 18 before the
    // result is rounded back to nine.
    return Normal(mantissa_ * other.mantissa_, scale_ + other.scale_).rounded(kMostDecimals);
}

Decimal Decimal::rounded(int decimals) const {
    if (scale_ <= decimals)
        return *this;
    const Wide unit = Power10(scale_ - decimals);
    Wide whole = mantissa_ / unit;
    const Wide rest = mantissa_ % unit;
    // The remainder has the sign of the mantissa, hence two tests: -0.125 to two places gives
    // whole -12 and rest -5, and since -10 <= -10 the result is -13, or -0.13.
    if (rest * 2 >= unit)
        ++whole;
    else if (rest * 2 <= -unit)
        --whole;
    return Normal(whole, decimals);
}

Decimal Decimal::divided(std::int64_t divisor, int decimals) const {
    if (divisor == 0)
        throw std::domain_error("Division durch null");
    // One more place than asked, so that rounding sees the next digit.
    const int scale = decimals + 1;
    // 2 divided by 3 to two places: 2000 at scale 3, then 666, which rounds to 0.67.
    Wide m = scale >= scale_ ? mantissa_ * Power10(scale - scale_) : mantissa_ / Power10(scale_ - scale);
    return Decimal(m / divisor, scale).rounded(decimals);
}

std::string Decimal::text(int minDecimals) const {
    const int scale = std::max(scale_, minDecimals);
    Wide m = mantissa_ * Power10(scale - scale_);
    const bool negative = m < 0;
    if (negative)
        m = -m;
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    // Pads so that a digit stands before the point: 0.05 has the digits "5", which become "005"
    // and then "0.05".
    if (int(digits.size()) <= scale)
        digits.insert(0, size_t(scale + 1 - int(digits.size())), '0');
    if (scale > 0)
        digits.insert(digits.size() - size_t(scale), ".");
    return negative ? "-" + digits : digits;
}

std::string Decimal::german(int minDecimals) const {
    std::string plain = text(minDecimals);
    const bool negative = !plain.empty() && plain[0] == '-';
    if (negative)
        plain.erase(0, 1);
    const size_t point = plain.find('.');
    std::string whole = plain.substr(0, point);
    const std::string fraction = point == std::string::npos ? std::string() : "," + plain.substr(point + 1);
    // Works from the right, so an insertion does not shift the positions still to come: 1234567
    // gets points at 4 and 1, giving 1.234.567.
    for (int at = int(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(size_t(at), ".");
    return (negative ? "-" : "") + whole + fraction;
}

} // namespace quillo::erechnung
