#pragma once

#include <optional>

#include <QString>

namespace kelvane {

// The one way every view turns a number into text or into an integer.
// Halves round away from zero (46.5 shows as 47; printf's "%.0f" would show 46).
// No value that is NaN, infinite or beyond the target type ever reaches an
// integer conversion: such values are shown as "--" and convert to nothing.
namespace NumberFormat {

// Shown where a reading has no usable value.
inline const QString kNoValue = QStringLiteral("--");

// `value` rounded half away from zero to `decimals` digits (0...6); a rounded
// -0 comes back as 0. Non-finite values come back unchanged.
double roundedHalfAway(double value, int decimals = 0);

// "47" for 46.5, "-3" for -2.5, "--" when not finite.
QString whole(double value);
// "46.3" for 46.25, "--" when not finite.
QString oneDecimal(double value);
// Rounded to `decimals` digits, with exactly that many after the point.
QString fixed(double value, int decimals);

// Rounded half away from zero; nothing when not finite or outside int.
std::optional<int> roundedInt(double value);
// The fraction dropped (towards zero); nothing when not finite or outside int.
std::optional<int> truncatedInt(double value);

}  // namespace NumberFormat

}  // namespace kelvane
