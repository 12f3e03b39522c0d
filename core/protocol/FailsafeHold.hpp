#pragma once

#include <vector>

#include "smc/FanSnapshot.hpp"

namespace kelvane {

// The daemon's thermal failsafe holds a fan when it is forced with a target
// of at least this fraction of its safe maximum; below it the hold forces the
// fan again. A fan whose mode cannot be read is judged by what can be: held
// when its target and its speed are both that high. Its clients judge a
// reply's fans by the same rule.
inline constexpr double kFailsafeHoldFraction = 0.9;

bool heldByFailsafe(const FanSnapshot& fan);
// Every fan of a list that has at least one.
bool everyFanHeldByFailsafe(const std::vector<FanSnapshot>& fans);

}  // namespace kelvane
