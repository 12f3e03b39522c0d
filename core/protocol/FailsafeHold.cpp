#include "protocol/FailsafeHold.hpp"

#include <algorithm>

namespace kelvane {

bool heldByFailsafe(const FanSnapshot& fan) {
    const double least = kFailsafeHoldFraction * fan.safeMaxRPM();
    if (fan.targetRPM < least) return false;
    if (fan.mode == FanMode::unknown) return fan.actualRPM >= least;
    return isManual(fan.mode);
}

bool everyFanHeldByFailsafe(const std::vector<FanSnapshot>& fans) {
    return !fans.empty() && std::all_of(fans.begin(), fans.end(), heldByFailsafe);
}

}  // namespace kelvane
