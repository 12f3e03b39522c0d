#include "daemon/HelperRequestHandler.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "daemon/HelperEmergencyHold.hpp"
#include "daemon/HelperFanRelease.hpp"

namespace kelvane {

namespace {

namespace Text = HelperReplyText;

HelperResponse refusal(std::string_view message) { return HelperResponse(false, std::string(message)); }

// A reply carrying the emergency flag, and with it why the failsafe cannot
// force the fans when it cannot: the flag alone would claim them at maximum.
HelperResponse emergencyReply(const HelperDaemonState& state, bool ok, std::optional<std::string> message,
                              std::optional<std::vector<FanSnapshot>> fans) {
    return HelperResponse(ok, std::move(message), std::move(fans), state.emergencyActive, state.failsafeTempC,
                          emergencyHoldFailure(state));
}

HelperResponse fansReply(HelperDaemonState& state, std::optional<std::string> message = std::nullopt) {
    return emergencyReply(state, true, std::move(message), state.smc->readFans());
}

HelperResponse emergencyRefusal(HelperDaemonState& state) {
    std::vector<FanSnapshot> fans = state.smc->readFans();
    std::string message = emergencyRefusalText(state, fans);
    return emergencyReply(state, false, std::move(message), std::move(fans));
}

// The application has taken the fans: a release still being retried is
// over, and the watchdog looks after them from here.
void takeManualControl(HelperDaemonState& state) {
    state.isManualActive = true;
    state.releasePending = false;
    state.loggedReleaseFailure.clear();
}

// A fan request that failed part-way may have left fans forced, so manual
// control is marked active whenever any fan now is, or cannot be read: the
// watchdog must return them to automatic if the application went away.
HelperResponse forcingFailure(HelperDaemonState& state, const std::string& message, bool anyFanForced) {
    std::vector<FanSnapshot> fans = state.smc->readFans();
    if (anyFanForced) {
        takeManualControl(state);
    } else if (!state.smc->connected() ||
               std::any_of(fans.begin(), fans.end(), [](const FanSnapshot& f) { return isManual(f.mode); })) {
        state.isManualActive = true;
    }
    return HelperResponse(false, message, std::move(fans));
}

// While the SMC cannot be reached nothing about the fans is known.
HelperResponse unreachable(HelperDaemonState& state) {
    return emergencyReply(state, false, SMCError::openFailed().errorDescription(), std::nullopt);
}

bool needsSMC(HelperAction action) {
    return action != HelperAction::ping && action != HelperAction::setFailsafeTemp;
}

HelperResponse setFan(HelperDaemonState& state, const HelperRequest& request, double now) {
    state.lastHeartbeatUptime = now;
    if (state.emergencyActive) return emergencyRefusal(state);
    if (!request.fanIndex() || !request.rpm()) return refusal(Text::missingFanArguments);
    if (!std::isfinite(*request.rpm())) return refusal(Text::invalidRPM);

    const std::int64_t index = *request.fanIndex();
    // The wire carries 64-bit indices; one the SMC layer cannot even take is
    // out of range all the same.
    if (index < INT_MIN || index > INT_MAX)
        return forcingFailure(state, SMCError::invalidFanIndex(index).errorDescription(), false);
    try {
        state.smc->setFanTarget(static_cast<int>(index), *request.rpm(), false);
    } catch (const SMCError& error) {
        return forcingFailure(state, error.errorDescription(), false);
    }
    takeManualControl(state);
    return fansReply(state);
}

HelperResponse setAllFans(HelperDaemonState& state, const HelperRequest& request, double now) {
    state.lastHeartbeatUptime = now;
    if (state.emergencyActive) return emergencyRefusal(state);
    const int fanCount = state.smc->fanCount();
    if (fanCount < 1) return refusal(Text::noFans);

    std::vector<double> speeds;
    if (request.targets() && !request.targets()->empty()) {
        const std::vector<double>& targets = *request.targets();
        if (!std::all_of(targets.begin(), targets.end(), [](double v) { return std::isfinite(v); }))
            return refusal(Text::invalidTargets);
        speeds.assign(targets.begin(), targets.begin() + std::min<std::ptrdiff_t>(targets.size(), fanCount));
    } else {
        if (!request.rpm()) return refusal(Text::missingSpeeds);
        if (!std::isfinite(*request.rpm())) return refusal(Text::invalidRPM);
        speeds.assign(static_cast<size_t>(fanCount), *request.rpm());
    }

    bool anyForced = false;
    for (size_t i = 0; i < speeds.size(); ++i) {
        try {
            state.smc->setFanTarget(static_cast<int>(i), speeds[i], false);
            anyForced = true;
        } catch (const SMCError& error) {
            return forcingFailure(state, error.errorDescription(), anyForced);
        }
    }
    takeManualControl(state);
    return fansReply(state);
}

HelperResponse setAuto(HelperDaemonState& state, double now, const HelperLogSink& log) {
    const FanRelease outcome = releaseFans(state);
    reportRelease(state, outcome, log);
    endEmergency(state);
    state.hotStreakCount = 0;
    state.lastHeartbeatUptime = now;
    if (!outcome.complete()) return HelperResponse(false, fanReleaseFailureText(outcome), state.smc->readFans());
    return fansReply(state, std::string(Text::restoredAuto));
}

HelperResponse setFailsafeTemp(HelperDaemonState& state, const HelperRequest& request) {
    if (const auto& limit = request.failsafeTempC()) {
        if (!std::isfinite(*limit)) return refusal(Text::invalidFailsafe);
        state.failsafeTempC = std::clamp(*limit, 80.0, 100.0);
    }
    return emergencyReply(state, true, std::nullopt, std::nullopt);
}

HelperResponse handleAction(HelperDaemonState& state, const HelperRequest& request, double now,
                            const HelperLogSink& log) {
    switch (request.action()) {
        case HelperAction::ping:
            return emergencyReply(state, true, std::string(Text::pong), std::nullopt);
        case HelperAction::status:
            return fansReply(state);
        case HelperAction::heartbeat:
            state.lastHeartbeatUptime = now;
            return fansReply(state);
        case HelperAction::setFan:
            return setFan(state, request, now);
        case HelperAction::setAllFans:
            return setAllFans(state, request, now);
        case HelperAction::setAuto:
            return setAuto(state, now, log);
        case HelperAction::setFailsafeTemp:
            return setFailsafeTemp(state, request);
    }
    return refusal(Text::malformed);
}

}  // namespace

HelperResponse handleHelperRequest(HelperDaemonState& state, const HelperRequest& request, const UptimeClock& clock,
                                   const HelperLogSink& log) {
    std::lock_guard<std::mutex> guard(state.lock);
    const double now = clock();
    if (request.version() != KelvaneConstants::protocolVersion) return refusal(Text::versionMismatch);

    HelperResponse reply = handleAction(state, request, now, log);
    // Whatever the action made of an SMC it could not reach (no fans, a
    // refused write), the truth is that the SMC is out of reach.
    if (needsSMC(request.action()) && !state.smc->connected()) reply = unreachable(state);
    noteSMCConnection(state, log);
    return reply;
}

HelperResponse handleHelperRequestBytes(HelperDaemonState& state, std::string_view bytes, const UptimeClock& clock,
                                        const HelperLogSink& log) {
    std::optional<HelperRequest> request;
    try {
        request = HelperRequest::decode(bytes);
    } catch (const std::exception&) {
        return refusal(Text::malformed);
    }
    return handleHelperRequest(state, *request, clock, log);
}

}  // namespace kelvane
