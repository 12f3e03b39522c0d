#include "daemon/HelperTick.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "daemon/HelperEmergencyHold.hpp"
#include "daemon/HelperFanRelease.hpp"
#include "protocol/KelvaneConstants.hpp"

namespace kelvane {

namespace {

std::string oneDecimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// The core keys that answered before and are missing from this reading
// (failed, or gave no temperature), "TC0P, TC0D"; empty when the reading has
// every one of them.
std::string missingCoreKeys(const HelperDaemonState& state, const SensorMonitor::CoreTemperature& reading) {
    std::string missing;
    for (const std::string& key : reading.keysMissing) {
        if (!state.coreKeysAnswered.count(key)) continue;
        missing += (missing.empty() ? "" : ", ") + key;
    }
    return missing;
}

// A cool reading that lacks sensors read before keeps the emergency: logged
// once for each set of missing sensors.
void reportPartialReading(HelperDaemonState& state, double core, const std::string& missing,
                          const HelperLogSink& log) {
    if (missing == state.loggedPartialReading) return;
    state.loggedPartialReading = missing;
    log(helperLogLine("Core temp reads " + oneDecimal(core) + "\u00B0C without core sensors that answered before (" +
                      missing + ") \u2014 keeping the emergency lock."));
}

}  // namespace

std::string defaultDecimalText(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

bool runHelperTick(HelperDaemonState& state, const UptimeClock& clock, const HelperLogSink& log) {
    std::lock_guard<std::mutex> guard(state.lock);
    const double now = clock();
    const double sinceHeartbeat = now - state.lastHeartbeatUptime;
    const bool heartbeatLost = sinceHeartbeat > KelvaneConstants::watchdogTimeoutSeconds;

    // A fan request waiting for the unlock has the fans; a release retried
    // now would undo what it set so far. (It refreshed the heartbeat.)
    if (!state.emergencyActive && !state.fanRequestWaiting) {
        if (state.releasePending) {
            // Fans an earlier release left forced: tried again every tick.
            reportRelease(state, releaseFans(state), log);
        } else if (state.isManualActive && heartbeatLost) {
            log(helperLogLine("Watchdog timeout (" +
                              std::to_string(static_cast<long long>(std::trunc(sinceHeartbeat))) +
                              "s) \u2014 restoring Auto fan control."));
            reportRelease(state, releaseFans(state), log);
        }
    }

    bool triggered = false;
    const SensorMonitor::CoreTemperature reading =
        state.sensors ? state.sensors->readCoreTemperature() : SensorMonitor::CoreTemperature{};
    const std::string missing = missingCoreKeys(state, reading);
    state.coreKeysAnswered.insert(reading.keysAnswered.begin(), reading.keysAnswered.end());
    const std::optional<double> core = reading.celsius;
    if (core && std::isfinite(*core)) {
        const double limit = state.failsafeTempC;
        if (*core >= limit) {
            state.hotStreakCount += 1;
            if (state.hotStreakCount >= HelperSafety::triggerStreak && !state.emergencyActive) {
                log(helperLogLine("Thermal failsafe triggered at " + oneDecimal(*core) + "\u00B0C (limit " +
                                  defaultDecimalText(limit) + "\u00B0C)!"));
                state.emergencyActive = true;
                triggered = true;
            }
        } else if (!missing.empty()) {
            // The sensors missing may be the hot ones (a stalled device, a
            // lost connection, failing keys, a saturated or NaN value): no
            // sign of cooling.
            if (state.emergencyActive && *core <= limit - HelperSafety::releaseMarginC)
                reportPartialReading(state, *core, missing, log);
        } else {
            state.hotStreakCount = 0;
            if (*core <= limit - HelperSafety::releaseMarginC && state.emergencyActive) {
                log(helperLogLine("Core temp cooled to " + oneDecimal(*core) +
                                  "\u00B0C \u2014 releasing emergency lock."));
                endEmergency(state);
                // With the application still heartbeating, its next request
                // sets the fans; without it nothing would.
                if (!state.isManualActive || heartbeatLost || state.releasePending)
                    reportRelease(state, releaseFans(state), log);
            }
        }
    }

    // The trigger forces every fan; the hold, those that slipped below.
    bool awaitingUnlock = false;
    if (state.emergencyActive) {
        const EmergencyHold hold = holdFansAtMaximum(state, triggered);
        reportHold(state, hold, log);
        awaitingUnlock = hold.awaitingUnlock();
    }
    noteSMCConnection(state, log);
    return awaitingUnlock;
}

bool retryEmergencyHold(HelperDaemonState& state, const HelperLogSink& log) {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.emergencyActive) return false;
    const EmergencyHold hold = holdFansAtMaximum(state, false);
    reportHold(state, hold, log);
    noteSMCConnection(state, log);
    return hold.awaitingUnlock();
}

}  // namespace kelvane
