/*
 * Rounds and formats numbers so that halves go away from zero at every precision. roundedHalfAway
 * scales by a power of ten and applies std::round. fixed clamps the digit count and prints a value
 * that is already rounded, so QString::number never makes a tie decision of its own. The integer
 * conversions check finiteness and int range before casting.
 */
#include "text/NumberFormat.hpp"

#include <cmath>
#include <limits>

namespace kelvane::NumberFormat {

namespace {

constexpr int kMaxDecimals = 6;

// True when `value` (already whole) fits an int.
bool fitsInt(double value) {
    return value >= static_cast<double>(std::numeric_limits<int>::min()) &&
           value <= static_cast<double>(std::numeric_limits<int>::max());
}

}  // namespace

double roundedHalfAway(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    // Adding 0.0 turns -0 into +0: std::round(-0.4) is -0, and -0 + 0.0 is +0.
    if (decimals <= 0) return std::round(value) + 0.0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // A value too large to carry a fraction is already as rounded as it gets.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 0x1p52) return value + 0.0;
    // Example: 46.25 at one digit scales to 462.5, rounds to 463 and divides back to 46.3.
    return std::round(scaled) / scale + 0.0;
}

QString fixed(double value, int decimals) {
    if (!std::isfinite(value)) return kNoValue;
    if (decimals < 0) decimals = 0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;
    return QString::number(roundedHalfAway(value, decimals), 'f', decimals);
}

QString whole(double value) {
    return fixed(value, 0);
}

QString oneDecimal(double value) {
    return fixed(value, 1);
}

std::optional<int> roundedInt(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);
    // The range is checked after rounding: 2147483647.4 rounds to INT_MAX and fits, while
    // 2147483647.6 rounds past it and gives nothing.
    if (!fitsInt(rounded)) return std::nullopt;
    return static_cast<int>(rounded);
}

std::optional<int> truncatedInt(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double truncated = std::trunc(value);
    if (!fitsInt(truncated)) return std::nullopt;
    return static_cast<int>(truncated);
}

}  // namespace kelvane::NumberFormat
