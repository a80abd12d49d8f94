/*
 * Rounds a double to the nearest integer, halves to the even neighbour, with a defined result for
 * NaN.
 */
#include "quillo/PathCore.h"

#include <cmath>
#include <limits>

namespace quillo {

long long RoundHalfEven(double value) {
    if (std::isnan(value))
        return 0;
    // Out-of-range values saturate instead of overflowing the conversion.
    constexpr double limit = 9223372036854775807.0; // 2^63
    if (value >= limit)
        return std::numeric_limits<long long>::max();
    if (value < -limit)
        return std::numeric_limits<long long>::min();

    const double below = std::floor(value);
    const double fraction = value - below;
    double rounded = below;
    // For -2.5, below is -3 and fmod gives -1, so the result goes up to -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1.0;
    return static_cast<long long>(rounded);
}

} // namespace quillo
