#include "daemon/HelperEmergencyHold.hpp"

#include <algorithm>

#include "daemon/HelperRequestHandler.hpp"
#include "protocol/FailsafeHold.hpp"

namespace kelvane {

namespace {

// "Thermal failsafe could not force fans 0, 1 to maximum speed: <error>", or
// empty when every miss only waits for the unlock.
std::string holdFailureText(const EmergencyHold& hold) {
    std::string fans;
    std::string cause;
    size_t failed = 0;
    for (const EmergencyHold::Miss& miss : hold.misses) {
        if (!miss.cause) continue;
        ++failed;
        fans += (fans.empty() ? "" : ", ") + std::to_string(miss.index);
        if (cause.empty()) cause = miss.cause->errorDescription();
    }
    if (failed == 0) return {};
    return "Thermal failsafe could not force fan" + std::string(failed > 1 ? "s " : " ") + fans +
           " to maximum speed: " + cause;
}

}  // namespace

bool EmergencyHold::awaitingUnlock() const {
    return std::any_of(misses.begin(), misses.end(), [](const Miss& miss) { return !miss.cause; });
}

EmergencyHold holdFansAtMaximum(HelperDaemonState& state, bool everyFan) {
    EmergencyHold hold;
    for (const FanSnapshot& fan : state.smc->readFans()) {
        if (!everyFan && heldByFailsafe(fan)) continue;
        try {
            if (!state.smc->trySetFanTarget(fan.id, fan.safeMaxRPM(), false)) hold.misses.push_back({fan.id, std::nullopt});
        } catch (const SMCError& error) {
            hold.misses.push_back({fan.id, error});
        }
    }
    const auto failed = std::find_if(hold.misses.begin(), hold.misses.end(),
                                     [](const EmergencyHold::Miss& miss) { return miss.cause.has_value(); });
    state.holdFailure = failed == hold.misses.end() ? std::string() : failed->cause->errorDescription();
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
