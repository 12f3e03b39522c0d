#include "daemon/HelperRequestHandler.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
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
// control is marked active whenever any fan now is, or the SMC cannot be
// read: the watchdog must return them to automatic if the application went
// away. The application has them when a fan it set may hold its target.
HelperResponse forcingFailure(HelperDaemonState& state, const std::string& message, std::vector<FanSnapshot> fans,
                              bool anyFanMayHoldItsTarget) {
    if (anyFanMayHoldItsTarget) {
        takeManualControl(state);
    } else if (!state.smc->connected() ||
               std::any_of(fans.begin(), fans.end(), [](const FanSnapshot& f) { return isManual(f.mode); })) {
        state.isManualActive = true;
    }
    return HelperResponse(false, message, std::move(fans));
}

HelperResponse forcingFailure(HelperDaemonState& state, const std::string& message) {
    return forcingFailure(state, message, state.smc->readFans(), false);
}

// "Could not set fan 1: <the SMC's error>": why a fan request left a fan
// without its new target.
std::string fanRequestFailureText(int index, const SMCError& error) {
    return "Could not set fan " + std::to_string(index) + ": " + error.errorDescription();
}

// Logs why a fan request could not set a fan, once for each fan and reason.
// A fan index out of range is the client's mistake, not the fan's; with the
// SMC out of reach its loss is what gets logged.
void reportFanRequestFailure(HelperDaemonState& state, int index, const SMCError& error, const HelperLogSink& log) {
    if (error.kind() == SMCError::Kind::invalidFanIndex || !state.smc->connected() || !log) return;
    const std::string text = fanRequestFailureText(index, error);
    std::string& logged = state.loggedFanRequestFailures[index];
    if (logged != text) log(helperLogLine(text));
    logged = text;
}

// Logs that a fan a request could not set before has taken a request again.
void reportFanRequestSuccess(HelperDaemonState& state, int index, const HelperLogSink& log) {
    if (state.loggedFanRequestFailures.erase(index) > 0 && log)
        log(helperLogLine("Fan " + std::to_string(index) + " takes the speeds it is asked for again."));
}

// What the device shows afterwards of the fans set before a failure: those
// forced at their new targets (the failure may have undone them: an unlock
// that timed out is lowered, and on some machines every fan goes back to the
// system with it), and those whose mode cannot be read, of which it is not
// known.
struct SetFans {
    std::vector<int> took;
    std::vector<int> unread;
};
SetFans whatTheSetFansShow(const std::vector<std::pair<int, double>>& set, const std::vector<FanSnapshot>& fans) {
    SetFans shown;
    for (const auto& [index, target] : set) {
        const int id = index;
        const auto fan = std::find_if(fans.begin(), fans.end(), [id](const FanSnapshot& f) { return f.id == id; });
        // A fan the read-back does not show (the fans could not be counted)
        // is no more known than one whose mode cannot be read.
        if (fan == fans.end() || fan->mode == FanMode::unknown) shown.unread.push_back(id);
        else if (isManual(fan->mode) && fan->targetRPM == target) shown.took.push_back(id);
    }
    return shown;
}

// "0, 2"
std::string fanList(const std::vector<int>& indices) {
    std::string list;
    for (const int index : indices) list += (list.empty() ? "" : ", ") + std::to_string(index);
    return list;
}

// " Fan 0 took the new target.", " Fans 0, 2 took their new targets.", " Fan
// 1 cannot be read." (both when both hold), " No fan took the new target;
// every fan is under the system's control.", or nothing when no fan was set
// before the failure.
std::string whatTheFansShow(const SetFans& shown, bool anySet, const std::vector<FanSnapshot>& fans,
                            const SMCError& error) {
    std::string text;
    if (shown.took.size() == 1) text = " Fan " + fanList(shown.took) + " took the new target.";
    if (shown.took.size() > 1) text = " Fans " + fanList(shown.took) + " took their new targets.";
    if (shown.unread.size() == 1) text += " Fan " + fanList(shown.unread) + " cannot be read.";
    if (shown.unread.size() > 1) text += " Fans " + fanList(shown.unread) + " cannot be read.";
    if (!text.empty() || !anySet) return text;
    // A fan not set whose mode cannot be read is the system's when the unlock
    // the failure lowered handed every fan back.
    const bool withTheSystem = !fans.empty() && std::all_of(fans.begin(), fans.end(), [&](const FanSnapshot& f) {
        if (f.mode == FanMode::unknown) return error.kind() == SMCError::Kind::unlockTimeout;
        return !isManual(f.mode);
    });
    return withTheSystem ? " No fan took the new target; every fan is under the system's control."
                         : " No fan took the new target.";
}

// While the SMC cannot be reached nothing about the fans is known.
HelperResponse unreachable(HelperDaemonState& state) {
    return emergencyReply(state, false, SMCError::openFailed().errorDescription(), std::nullopt);
}

// The failsafe took the fans while a fan request waited for the thermal
// unlock: the request gives way.
struct TakenByFailsafe {};

// A fan request waiting for the thermal unlock lets go of the state between
// two tries (up to 6.5 s of them): the tick, the failsafe above all, and a
// stop must not wait behind it. Once the failsafe has the fans the request
// stops there, and its time-out never lowers an unlock the failsafe needs.
SMCClient::UnlockInterlude givingWayToTheTick(HelperDaemonState& state, std::unique_lock<std::mutex>& lock) {
    return [&state, &lock](const std::function<void()>& pause) {
        state.fanRequestWaiting = true;
        lock.unlock();
        pause();
        lock.lock();
        state.fanRequestWaiting = false;
        if (state.emergencyActive) throw TakenByFailsafe{};
    };
}

bool needsSMC(HelperAction action) {
    return action != HelperAction::ping && action != HelperAction::setFailsafeTemp;
}

HelperResponse setFan(HelperDaemonState& state, std::unique_lock<std::mutex>& lock, const HelperRequest& request,
                      double now, const HelperLogSink& log) {
    state.lastHeartbeatUptime = now;
    if (state.emergencyActive) return emergencyRefusal(state);
    if (!request.fanIndex() || !request.rpm()) return refusal(Text::missingFanArguments);
    if (!std::isfinite(*request.rpm())) return refusal(Text::invalidRPM);

    const std::int64_t index = *request.fanIndex();
    // The wire carries 64-bit indices; one the SMC layer cannot even take is
    // out of range all the same.
    if (index < INT_MIN || index > INT_MAX)
        return forcingFailure(state, SMCError::invalidFanIndex(index).errorDescription());
    try {
        state.smc->setFanTarget(static_cast<int>(index), *request.rpm(), false, givingWayToTheTick(state, lock));
    } catch (const SMCError& error) {
        reportFanRequestFailure(state, static_cast<int>(index), error, log);
        return forcingFailure(state, error.errorDescription());
    } catch (const TakenByFailsafe&) {
        return emergencyRefusal(state);
    }
    reportFanRequestSuccess(state, static_cast<int>(index), log);
    takeManualControl(state);
    return fansReply(state);
}

HelperResponse setAllFans(HelperDaemonState& state, std::unique_lock<std::mutex>& lock, const HelperRequest& request,
                          double now, const HelperLogSink& log) {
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

    // The first failure stops the loop; the reply names the fans set before
    // it that the device shows at their new targets.
    std::vector<std::pair<int, double>> set;
    for (size_t i = 0; i < speeds.size(); ++i) {
        const int index = static_cast<int>(i);
        try {
            set.emplace_back(index, state.smc->setFanTarget(index, speeds[i], false, givingWayToTheTick(state, lock)));
        } catch (const TakenByFailsafe&) {
            return emergencyRefusal(state);
        } catch (const SMCError& error) {
            reportFanRequestFailure(state, index, error, log);
            std::vector<FanSnapshot> fans = state.smc->readFans();
            const SetFans shown = whatTheSetFansShow(set, fans);
            const std::string message =
                fanRequestFailureText(index, error) + whatTheFansShow(shown, !set.empty(), fans, error);
            // A fan set that cannot be read now may well be forced.
            return forcingFailure(state, message, std::move(fans), !shown.took.empty() || !shown.unread.empty());
        }
        reportFanRequestSuccess(state, index, log);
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

HelperResponse handleAction(HelperDaemonState& state, std::unique_lock<std::mutex>& lock,
                            const HelperRequest& request, double now, const HelperLogSink& log) {
    switch (request.action()) {
        case HelperAction::ping:
            return emergencyReply(state, true, std::string(Text::pong), std::nullopt);
        case HelperAction::status:
            return fansReply(state);
        case HelperAction::heartbeat:
            state.lastHeartbeatUptime = now;
            return fansReply(state);
        case HelperAction::setFan:
            return setFan(state, lock, request, now, log);
        case HelperAction::setAllFans:
            return setAllFans(state, lock, request, now, log);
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
    std::unique_lock<std::mutex> lock(state.lock);
    const double now = clock();
    if (request.version() != KelvaneConstants::protocolVersion) return refusal(Text::versionMismatch);

    HelperResponse reply = handleAction(state, lock, request, now, log);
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
