#include "state/PollWorker.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "curves/FanCurveEngine.hpp"
#include "protocol/FailsafeHold.hpp"

namespace kelvane::PollWorker {

namespace {

double clampToFan(double rpm, const FanSnapshot& fan) {
    return std::min(std::max(rpm, fan.safeMinRPM()), fan.safeMaxRPM());
}

// The speed the daemon writes for a target: clamped to the fan's range and
// rounded.
double writtenTarget(double target, const FanSnapshot& fan) { return std::round(clampToFan(target, fan)); }

// The fans forced, with the targets they read: what a refusal left.
std::map<int, double> forcedTargets(const std::vector<FanSnapshot>& fans) {
    std::map<int, double> forced;
    for (const FanSnapshot& fan : fans)
        if (isManual(fan.mode)) forced[fan.id] = fan.targetRPM;
    return forced;
}

// A refused set is held back while its targets stand, the fans are as the
// refusal left them (a fan someone else forced since, the failsafe say, gets
// the set at once), and its retry is not due.
bool heldBack(const std::optional<RefusedSet>& refused, const std::vector<double>& targets,
              const std::vector<FanSnapshot>& fans, std::chrono::system_clock::time_point now) {
    if (!refused || refused->targets.size() != targets.size()) return false;
    if (forcedTargets(fans) != refused->forcedAt) return false;
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (!(std::abs(refused->targets[i] - targets[i]) < 1)) return false;
    // A clock set back counts as due.
    return now >= refused->at && now - refused->at < kRefusedSetRetryInterval;
}

// The outcome of a fan command: fresh fans on success, the refusal text on ok false.
void takeCommandOutcome(const std::optional<HelperResponse>& reply, PollResult& result) {
    if (!reply) return;
    if (reply->ok()) {
        if (reply->fans()) result.fans = *reply->fans();
    } else {
        result.errorMessage = reply->message();
    }
}

// Hooks that note which daemon process took the connection.
HelperExchangeHooks identifyingHooks(std::optional<std::int64_t>& daemonProcessID) {
    HelperExchangeHooks hooks;
    hooks.connected = [&daemonProcessID](std::int64_t pid) { daemonProcessID = pid; };
    return hooks;
}

}  // namespace

EmergencyHold emergencyHoldOf(const HelperResponse& reply, const std::vector<FanSnapshot>& fans) {
    if (!reply.emergencyActive().value_or(false)) return {};
    // A fan the daemon could not force is not held, whatever the others do.
    if (reply.emergencyHoldFailure()) {
        const bool outOfReach = !reply.fans() || reply.fans()->empty();
        return {false, reply.emergencyHoldFailure(), outOfReach,
                !outOfReach && saysAFanCannotBeRead(*reply.emergencyHoldFailure())};
    }
    return {everyFanHeldByFailsafe(fans), std::nullopt, false};
}

std::optional<HelperResponse> CommandGate::pass(const Send& send) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_) return std::nullopt;
        ++writing_;
    }
    bool done = false;
    auto written = [&] {
        if (done) return;
        done = true;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            --writing_;
        }
        written_.notify_all();
    };
    struct AtEnd {
        decltype(written)& call;
        ~AtEnd() { call(); }
    } atEnd{written};
    // After the close nobody waits for this reply: the quit's setAuto follows.
    return send(HelperExchangeHooks{written, [this] { return closed_.load(); }, {}});
}

void CommandGate::close(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    closed_ = true;
    // Bounded: quitting must not hang on a daemon that takes no connection.
    written_.wait_for(lock, limit, [this] { return writing_ == 0; });
}

std::optional<HelperResponse> trySend(DaemonClient& daemon, const HelperRequest& request, int timeoutSeconds) {
    try {
        return daemon.send(request, timeoutSeconds);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<HelperResponse> trySend(DaemonClient& daemon, const HelperRequest& request, int timeoutSeconds,
                                      const HelperExchangeHooks& hooks) {
    std::optional<HelperClientError::DaemonPresence> unanswered;
    return trySend(daemon, request, timeoutSeconds, hooks, unanswered);
}

std::optional<HelperResponse> trySend(DaemonClient& daemon, const HelperRequest& request, int timeoutSeconds,
                                      const HelperExchangeHooks& hooks,
                                      std::optional<HelperClientError::DaemonPresence>& unanswered) {
    unanswered.reset();
    try {
        return daemon.sendObserved(request, timeoutSeconds, hooks);
    } catch (const HelperClientError& error) {
        unanswered = error.daemonPresence();
        return std::nullopt;
    } catch (const std::exception&) {
        unanswered = HelperClientError::DaemonPresence::absent;
        return std::nullopt;
    }
}

double curveTemperature(const std::string& sensorID, const std::vector<TemperatureReading>& readings) {
    for (const auto& reading : readings)
        if (reading.id == sensorID) return reading.celsius;
    for (const auto& reading : readings)
        if (reading.id == "cpu_peak") return reading.celsius;
    return kFallbackCurveTemperature;
}

std::vector<double> computeTargets(const PresetMode& mode, const std::vector<FanSnapshot>& fans,
                                   const std::vector<TemperatureReading>& readings, bool independentFanControl,
                                   const std::map<int, double>& manualFanRPMs,
                                   const std::map<int, double>& previousTargets) {
    std::vector<double> targets;
    targets.reserve(fans.size());
    if (const auto* constant = mode.as<PresetMode::ConstantRPM>()) {
        const bool perFan = independentFanControl && !manualFanRPMs.empty();
        for (const auto& fan : fans) {
            double wanted = constant->rpm;
            if (perFan) {
                if (auto it = manualFanRPMs.find(fan.id); it != manualFanRPMs.end()) wanted = it->second;
            }
            if (!std::isfinite(wanted)) wanted = fan.safeMinRPM();
            targets.push_back(writtenTarget(wanted, fan));
        }
    } else if (mode.is<PresetMode::FullBlast>()) {
        for (const auto& fan : fans) targets.push_back(fan.safeMaxRPM());
    } else if (const auto* curve = mode.as<PresetMode::SensorCurve>()) {
        const double fraction =
            FanCurveEngine::evaluateSpeedPercent(curve->points, curveTemperature(curve->sensorID, readings));
        for (const auto& fan : fans) {
            std::optional<double> previous;
            if (auto it = previousTargets.find(fan.id); it != previousTargets.end()) previous = it->second;
            targets.push_back(FanCurveEngine::smoothTargetRPM(fan.rpm(fraction), previous, fan.safeMinRPM(),
                                                              fan.safeMaxRPM(), kCurveDeadbandRPM));
        }
    }
    return targets;
}

bool shouldApplyTargets(const std::vector<double>& targets, const std::vector<FanSnapshot>& fans,
                        const std::map<int, double>& prevTargets) {
    if (fans.empty()) return false;
    for (std::size_t i = 0; i < fans.size(); ++i) {
        const FanSnapshot& fan = fans[i];
        if (!isManual(fan.mode) || prevTargets.empty()) return true;
        auto it = prevTargets.find(fan.id);
        if (it == prevTargets.end()) return true;
        // Forced at another speed than ours: the person's target goes back.
        if (!(std::abs(fan.targetRPM - writtenTarget(it->second, fan)) < 1)) return true;
        // A missing target counts as a change.
        if (i >= targets.size() || !(std::abs(it->second - targets[i]) < 1)) return true;
    }
    return false;
}

PollResult run(const Input& input, HardwareReader& hardware, DaemonClient& daemon, CommandGate* gate) {
    // The daemon process that took the last fan command.
    std::optional<std::int64_t> commandDaemon;
    auto sendCommand = [&](const HelperRequest& request) -> std::optional<HelperResponse> {
        auto send = [&](HelperExchangeHooks hooks) {
            hooks.connected = [&commandDaemon](std::int64_t pid) { commandDaemon = pid; };
            return trySend(daemon, request, kFanCommandTimeoutSeconds, hooks);
        };
        if (!gate) return send({});
        return gate->pass(send);
    };
    PollResult result;
    result.sensors = hardware.readAllSensors();
    result.smcOpen = hardware.hasSMC();
    result.targets = input.previousTargets;
    result.refusedSet = input.refusedSet;

    const auto heartbeat = trySend(daemon, HelperRequest(HelperAction::heartbeat), kHeartbeatTimeoutSeconds,
                                   identifyingHooks(result.daemonProcessID), result.daemonUnanswered);
    if (!heartbeat) {
        // Monitor-only: the daemon is unreachable. Its refusal goes with a
        // daemon that is gone: one started again gets the set at once.
        if (result.daemonUnanswered == HelperClientError::DaemonPresence::absent) result.refusedSet.reset();
        result.fans = hardware.readFans();
        return result;
    }
    // A refusal is the word of the daemon process that gave it: one started
    // since may take the set, which goes out at once.
    if (result.refusedSet && result.refusedSet->daemonProcessID && result.daemonProcessID &&
        *result.refusedSet->daemonProcessID != *result.daemonProcessID)
        result.refusedSet.reset();
    result.daemonFailsafeTempC = heartbeat->failsafeTempC();
    result.fans = heartbeat->fans() ? *heartbeat->fans() : hardware.readFans();
    // A daemon that answers is running (nothing in daemonUnanswered), also
    // when it refuses (it cannot open AppleSMC, say): its reason is shown and
    // no fan command follows.
    if (heartbeat->emergencyActive().value_or(false)) {
        result.emergencyActive = true;
        result.emergencyHold = emergencyHoldOf(*heartbeat, result.fans);
        // The failsafe has the fans, not our targets, also when its reply
        // says ok false: none is taken for applied, so the person's setting
        // goes out again once it ends.
        result.targets.clear();
        result.refusedSet.reset();
    }
    if (!heartbeat->ok()) {
        result.errorMessage = heartbeat->message();
        return result;
    }
    if (result.emergencyActive) return result;
    if (result.fans.empty()) return result;

    const PresetMode& mode = input.activePreset.mode;
    if (mode.is<PresetMode::Automatic>()) {
        result.targets.clear();
        result.refusedSet.reset();
        const bool anyManual =
            std::any_of(result.fans.begin(), result.fans.end(), [](const FanSnapshot& f) { return isManual(f.mode); });
        if (input.forceApply || anyManual) {
            takeCommandOutcome(sendCommand(HelperRequest(HelperAction::setAuto)), result);
        }
        return result;
    }

    const std::vector<double> targets = computeTargets(mode, result.fans, result.sensors, input.independentFanControl,
                                                       input.manualFanRPMs, input.previousTargets);
    for (std::size_t i = 0; i < result.fans.size(); ++i) result.targets[result.fans[i].id] = targets[i];
    const bool apply = input.forceApply || shouldApplyTargets(targets, result.fans, input.previousTargets);
    if (apply && !input.forceApply && heldBack(result.refusedSet, targets, result.fans, input.now)) return result;
    // Sent again, or nothing left to apply: the refusal no longer stands.
    result.refusedSet.reset();
    if (apply) {
        const HelperRequest request(HelperAction::setAllFans, std::nullopt, std::nullopt, targets);
        const std::optional<HelperResponse> reply = sendCommand(request);
        takeCommandOutcome(reply, result);
        // A refusal of the failsafe's goes with the failsafe.
        if (reply && !reply->ok() && !reply->emergencyActive().value_or(false)) {
            const bool shown = reply->fans() && !reply->fans()->empty();
            result.refusedSet =
                RefusedSet{targets, input.now, forcedTargets(shown ? *reply->fans() : result.fans), commandDaemon};
        }
    }
    return result;
}

RefreshResult refresh(HardwareReader& hardware, DaemonClient& daemon) {
    RefreshResult result;
    result.reply = trySend(daemon, HelperRequest(HelperAction::status), kStatusTimeoutSeconds,
                           identifyingHooks(result.daemonProcessID), result.daemonUnanswered);
    result.fans = result.reply && result.reply->fans() ? *result.reply->fans() : hardware.readFans();
    if (result.reply) {
        result.emergencyActive = result.reply->emergencyActive().value_or(false);
        result.emergencyHold = emergencyHoldOf(*result.reply, result.fans);
    }
    result.sensors = hardware.readAllSensors();
    result.smcOpen = hardware.hasSMC();
    return result;
}

}  // namespace kelvane::PollWorker
