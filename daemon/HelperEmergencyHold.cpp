#include "daemon/HelperEmergencyHold.hpp"

#include <algorithm>

#include "daemon/HelperRequestHandler.hpp"
#include "protocol/FailsafeHold.hpp"

namespace kelvane {

namespace {

// "fans 0, 1" or "fan 2", and the first cause, of the misses that failed
// and are (or are not) unreadable; empty when there are none.
std::string missedFans(const EmergencyHold& hold, bool unreadable, std::string& cause) {
    std::string fans;
    size_t count = 0;
    for (const EmergencyHold::Miss& miss : hold.misses) {
        if (!miss.cause || miss.unreadable != unreadable) continue;
        ++count;
        fans += (fans.empty() ? "" : ", ") + std::to_string(miss.index);
        if (cause.empty()) cause = miss.cause->errorDescription();
    }
    if (count == 0) return {};
    return (count > 1 ? "fans " : "fan ") + fans;
}

// "Thermal failsafe could not force fans 0, 1 to maximum speed: <error>",
// "Thermal failsafe cannot read fan 1: <error>" (both when both happen), or
// empty when every miss only waits for the unlock.
std::string holdFailureText(const EmergencyHold& hold) {
    std::string text;
    std::string forcingCause;
    if (const std::string fans = missedFans(hold, false, forcingCause); !fans.empty())
        text = "Thermal failsafe could not force " + fans + " to maximum speed: " + forcingCause;
    std::string readingCause;
    if (const std::string fans = missedFans(hold, true, readingCause); !fans.empty())
        text += (text.empty() ? "" : " ") + std::string("Thermal failsafe cannot read ") + fans + ": " + readingCause;
    return text;
}

// A fan whose mode cannot be read, with its target at the maximum: held, or
// on its way there as its speed catches up, whoever set it. Forcing it again
// could only wait out the unlock on its mode key and fail.
bool drivenToMaximum(const FanSnapshot& fan) {
    return fan.mode == FanMode::unknown && targetAtHoldLevel(fan);
}

// The SMC could not read what forcing the fan needs (its target, the mask).
bool isReadFailure(const SMCError& error) {
    return error.kind() == SMCError::Kind::readFailed || error.kind() == SMCError::Kind::keyNotFound;
}

}  // namespace

bool EmergencyHold::awaitingUnlock() const {
    return std::any_of(misses.begin(), misses.end(), [](const Miss& miss) { return !miss.cause; });
}

EmergencyHold holdFansAtMaximum(HelperDaemonState& state, bool everyFan) {
    EmergencyHold hold;
    // A new emergency's forcing waits its own whole time for the unlock.
    if (everyFan) state.smc->endUnlockWait();
    for (const FanSnapshot& fan : state.smc->readFans()) {
        // A fan the device shows at full speed is held, whoever holds it: one
        // whose mode key fails need not be forced again.
        const bool held = heldByFailsafe(fan) || drivenToMaximum(fan);
        if (!everyFan && held) continue;
        try {
            if (!state.smc->trySetFanTarget(fan.id, fan.safeMaxRPM(), false) && !held)
                hold.misses.push_back({fan.id, std::nullopt});
        } catch (const SMCError& error) {
            // Neither its mode nor what forcing it reads can be read: nothing
            // tells whether it runs at full speed or not.
            if (!held) hold.misses.push_back({fan.id, error, fan.mode == FanMode::unknown && isReadFailure(error)});
        }
    }
    // A wait for the unlock that no fan of this round pursues was given up
    // (its fan reached full speed, or took the forcing without it): a later
    // forcing must not time out at once on it.
    if (std::none_of(hold.misses.begin(), hold.misses.end(), [](const EmergencyHold::Miss& miss) {
            return !miss.cause || miss.cause->kind() == SMCError::Kind::unlockTimeout;
        }))
        state.smc->endUnlockWait();
    // A fan it could not force is told before one it cannot read: the reply
    // carries one reason, and that one says a fan is not at full speed.
    auto failed = std::find_if(hold.misses.begin(), hold.misses.end(),
                               [](const EmergencyHold::Miss& miss) { return miss.cause && !miss.unreadable; });
    if (failed == hold.misses.end())
        failed = std::find_if(hold.misses.begin(), hold.misses.end(),
                              [](const EmergencyHold::Miss& miss) { return miss.cause.has_value(); });
    state.holdFailure.clear();
    if (failed != hold.misses.end()) {
        state.holdFailure = failed->cause->errorDescription();
        if (failed->unreadable) state.holdFailure = unreadableFanText(failed->index, state.holdFailure);
    }
    return hold;
}

void reportHold(HelperDaemonState& state, const EmergencyHold& hold, const HelperLogSink& log) {
    // With the SMC out of reach its loss is what gets logged.
    if (!state.smc->connected()) return;
    const std::string text = holdFailureText(hold);
    if (!text.empty()) {
        if (text != state.loggedHoldFailure) log(helperLogLine(text + " Retrying on every tick."));
        state.loggedHoldFailure = text;
        return;
    }
    if (!hold.complete()) return;  // only waiting for the unlock
    if (!state.loggedHoldFailure.empty()) log(helperLogLine("Thermal failsafe holds every fan at maximum speed."));
    state.loggedHoldFailure.clear();
}

void endEmergency(HelperDaemonState& state) {
    state.emergencyActive = false;
    state.holdFailure.clear();
    state.loggedHoldFailure.clear();
    state.loggedPartialReading.clear();
}

std::string emergencyRefusalText(const HelperDaemonState& state, const std::vector<FanSnapshot>& fans) {
    if (everyFanHeldByFailsafe(fans)) return std::string(HelperReplyText::emergency);
    if (state.holdFailure.empty()) return std::string(HelperReplyText::emergencyForcing);
    return std::string(HelperReplyText::emergencyNotHeld) + state.holdFailure;
}

std::optional<std::string> emergencyHoldFailure(const HelperDaemonState& state) {
    if (!state.emergencyActive) return std::nullopt;
    if (!state.smc->connected()) return SMCError::openFailed().errorDescription();
    if (state.holdFailure.empty()) return std::nullopt;
    return state.holdFailure;
}

}  // namespace kelvane
