#pragma once

#include <string>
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
// Its target is at least that fraction of its safe maximum.
bool targetAtHoldLevel(const FanSnapshot& fan);
// Every fan of a list that has at least one.
bool everyFanHeldByFailsafe(const std::vector<FanSnapshot>& fans);

// The failsafe's words for a fan it cannot judge (neither its mode nor what
// forcing it reads can be read): "Fan 1 cannot be read: <cause>". Its
// clients tell them by this form from a fan it could not force.
std::string unreadableFanText(int index, const std::string& cause);
bool saysAFanCannotBeRead(const std::string& holdFailure);

}  // namespace kelvane
