#pragma once

#include <optional>
#include <string>
#include <vector>

#include "daemon/HelperDaemonState.hpp"
#include "daemon/HelperLog.hpp"

namespace kelvane {

// What one round of holding the fans at maximum during a thermal emergency
// achieved.
struct EmergencyHold {
    struct Miss {
        int index = 0;
        // Why the fan could not be forced; none while the thermal unlock it
        // needs has not yet taken effect.
        std::optional<SMCError> cause;
        // Its mode could not be read, nor what forcing it reads: whether it
        // runs at full speed is not known, only that it cannot be read.
        bool unreadable = false;
    };
    // Fans this round tried and could not force to their safe maximum (or
    // could not read), among those the device does not show held.
    std::vector<Miss> misses;

    bool complete() const { return misses.empty(); }
    // Some fan waits for the thermal unlock, within its time-out.
    bool awaitingUnlock() const;
};

// Forces to its safe maximum every fan not held there (every fan at all when
// `everyFan`), never waiting for the thermal unlock, so the state lock is
// held for a few SMC commands only; the state lock must be held. Remembers
// what failed for the emergency refusal.
EmergencyHold holdFansAtMaximum(HelperDaemonState& state, bool everyFan);

// Logs a round that could not force fans, once for each distinct failure,
// and the success that follows one. Fans that only wait for the unlock are
// not failures yet.
void reportHold(HelperDaemonState& state, const EmergencyHold& hold, const HelperLogSink& log);

// Ends the emergency and forgets its hold.
void endEmergency(HelperDaemonState& state);

// The refusal of a fan request during the emergency, saying truthfully
// whether the fans it read are held at maximum.
std::string emergencyRefusalText(const HelperDaemonState& state, const std::vector<FanSnapshot>& fans);

// Why the emergency's hold cannot force the fans, for the replies that carry
// the emergency flag: the hold's failure, or the SMC out of reach. None
// outside an emergency, and while the hold succeeds or awaits the unlock.
std::optional<std::string> emergencyHoldFailure(const HelperDaemonState& state);

}  // namespace kelvane
