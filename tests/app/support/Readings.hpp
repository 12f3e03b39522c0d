#pragma once

#include <limits>

namespace kelvane::test {

// A reading that is not a number, as a sensor that fails may report it.
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace kelvane::test
