/*
 * Applies the failsafe-hold threshold to fan snapshots, and builds and recognises the text the
 * failsafe gives for a fan it cannot read.
 */
#include "protocol/FailsafeHold.hpp"

#include <algorithm>
#include <string_view>

namespace kelvane {

bool targetAtHoldLevel(const FanSnapshot& fan) { return fan.targetRPM >= kFailsafeHoldFraction * fan.safeMaxRPM(); }

bool heldByFailsafe(const FanSnapshot& fan) {
    if (!targetAtHoldLevel(fan)) return false;
    // With an unknown mode, the fan's actual speed must also reach the threshold before it counts
    // as held.
    if (fan.mode == FanMode::unknown) return fan.actualRPM >= kFailsafeHoldFraction * fan.safeMaxRPM();
    return isManual(fan.mode);
}

bool everyFanHeldByFailsafe(const std::vector<FanSnapshot>& fans) {
    // An empty list never counts as held.
    return !fans.empty() && std::all_of(fans.begin(), fans.end(), heldByFailsafe);
}

std::string unreadableFanText(int index, const std::string& cause) {
    return "Fan " + std::to_string(index) + " cannot be read: " + cause;
}

bool saysAFanCannotBeRead(const std::string& holdFailure) {
    const std::string_view text(holdFailure);
    constexpr std::string_view head = "Fan ", tail = " cannot be read: ";
    if (!text.starts_with(head)) return false;
    std::size_t digits = head.size();
    // One optional minus sign and at least one digit must follow "Fan ". "Fan -3 cannot be read:
    // x" matches; "Fan  cannot be read: x" does not.
    if (digits < text.size() && text[digits] == '-') ++digits;
    const std::size_t first = digits;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    return digits > first && text.substr(digits).starts_with(tail);
}

}  // namespace kelvane
