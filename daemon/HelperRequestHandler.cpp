#include "daemon/HelperRequestHandler.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

namespace kelvane {

namespace {

namespace Text = HelperReplyText;

HelperResponse refusal(std::string_view message) { return HelperResponse(false, std::string(message)); }

HelperResponse fansReply(HelperDaemonState& state, std::optional<std::string> message = std::nullopt) {
    return HelperResponse(true, std::move(message), state.smc->readFans(), state.emergencyActive,
                          state.failsafeTempC);
}

HelperResponse emergencyRefusal(HelperDaemonState& state) {
    return HelperResponse(false, std::string(Text::emergency), state.smc->readFans(), true, state.failsafeTempC);
}

// A fan request that failed part-way may have left fans forced, so manual
// control is marked active whenever any fan now is: otherwise the watchdog
// would never return them to automatic if the application went away.
HelperResponse forcingFailure(HelperDaemonState& state, const std::string& message, bool anyFanForced) {
    std::vector<FanSnapshot> fans = state.smc->readFans();
    if (anyFanForced || std::any_of(fans.begin(), fans.end(), [](const FanSnapshot& f) { return isManual(f.mode); }))
        state.isManualActive = true;
    return HelperResponse(false, message, std::move(fans));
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
    state.isManualActive = true;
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
    state.isManualActive = true;
    return fansReply(state);
}

HelperResponse setAuto(HelperDaemonState& state, double now) {
    state.smc->setAllFansAuto();
    state.isManualActive = false;
    state.emergencyActive = false;
    state.hotStreakCount = 0;
    state.lastHeartbeatUptime = now;
    return fansReply(state, std::string(Text::restoredAuto));
}

HelperResponse setFailsafeTemp(HelperDaemonState& state, const HelperRequest& request) {
    if (const auto& limit = request.failsafeTempC()) {
        if (!std::isfinite(*limit)) return refusal(Text::invalidFailsafe);
        state.failsafeTempC = std::clamp(*limit, 80.0, 100.0);
    }
    return HelperResponse(true, std::nullopt, std::nullopt, state.emergencyActive, state.failsafeTempC);
}

}  // namespace

HelperResponse handleHelperRequest(HelperDaemonState& state, const HelperRequest& request, const UptimeClock& clock) {
    std::lock_guard<std::mutex> guard(state.lock);
    const double now = clock();
    if (request.version() != KelvaneConstants::protocolVersion) return refusal(Text::versionMismatch);

    switch (request.action()) {
        case HelperAction::ping:
            return HelperResponse(true, std::string(Text::pong), std::nullopt, state.emergencyActive,
                                  state.failsafeTempC);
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
            return setAuto(state, now);
        case HelperAction::setFailsafeTemp:
            return setFailsafeTemp(state, request);
    }
    return refusal(Text::malformed);
}

HelperResponse handleHelperRequestBytes(HelperDaemonState& state, std::string_view bytes, const UptimeClock& clock) {
    std::optional<HelperRequest> request;
    try {
        request = HelperRequest::decode(bytes);
    } catch (const std::exception&) {
        return refusal(Text::malformed);
    }
    return handleHelperRequest(state, *request, clock);
}

}  // namespace kelvane
