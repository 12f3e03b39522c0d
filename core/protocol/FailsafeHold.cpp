#include "protocol/FailsafeHold.hpp"

#include <algorithm>

namespace kelvane {

bool heldByFailsafe(const FanSnapshot& fan) {
    return isManual(fan.mode) && fan.targetRPM >= kFailsafeHoldFraction * fan.safeMaxRPM();
}

bool everyFanHeldByFailsafe(const std::vector<FanSnapshot>& fans) {
    return !fans.empty() && std::all_of(fans.begin(), fans.end(), heldByFailsafe);
}

}  // namespace kelvane
