#pragma once

#include <chrono>
#include <string>

#include "daemon/HelperDaemonState.hpp"
#include "daemon/HelperLog.hpp"
#include "daemon/UptimeClock.hpp"

namespace kelvane {

// The daemon's own safety rules, run every 2 seconds (what counts as a fan
// held at maximum: protocol/FailsafeHold.hpp).
struct HelperSafety {
    static constexpr int triggerStreak = 2;         // consecutive hot ticks
    static constexpr double releaseMarginC = 8.0;   // below the limit
    // Between ticks, while the hold waits for the thermal unlock.
    static constexpr std::chrono::milliseconds unlockRetry{250};
};

// One tick under the state lock: another try at fans an earlier release left
// forced, or else the heartbeat watchdog; then the thermal failsafe, then
// holding the fans at maximum while an emergency lasts. A reading below the
// limit in which core keys that answered before fail, or give a value that
// is no temperature (0 aside: a core powered down), is no sign of cooling:
// it neither releases an emergency nor ends a hot streak. The hold never waits
// for the thermal unlock: true while it is waiting for one to take effect,
// and retryEmergencyHold is due after HelperSafety::unlockRetry.
bool runHelperTick(HelperDaemonState& state, const UptimeClock& clock, const HelperLogSink& log);

// Another round of the emergency's hold between two ticks; the same answer.
bool retryEmergencyHold(HelperDaemonState& state, const HelperLogSink& log);

// A double as it prints by default: shortest round-trip digits, with ".0"
// on whole numbers (92.0, 85.5).
std::string defaultDecimalText(double value);

}  // namespace kelvane
