#include "daemon/HelperTick.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "daemon/HelperFanRelease.hpp"
#include "protocol/KelvaneConstants.hpp"

namespace kelvane {

namespace {

std::string oneDecimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

void forceToSafeMaximum(SMCClient& smc, const FanSnapshot& fan) {
    try {
        smc.setFanTarget(fan.id, fan.safeMaxRPM(), false);
    } catch (const SMCError&) {
        // Retried by the hold on every tick while the emergency lasts.
    }
}

}  // namespace

std::string defaultDecimalText(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

void runHelperTick(HelperDaemonState& state, const UptimeClock& clock, const HelperLogSink& log) {
    std::lock_guard<std::mutex> guard(state.lock);
    SMCClient& smc = *state.smc;
    const double now = clock();
    const double sinceHeartbeat = now - state.lastHeartbeatUptime;
    const bool heartbeatLost = sinceHeartbeat > KelvaneConstants::watchdogTimeoutSeconds;

    if (!state.emergencyActive) {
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

    const std::optional<double> core = state.sensors ? state.sensors->peakCoreTemperature() : std::nullopt;
    if (core && std::isfinite(*core)) {
        const double limit = state.failsafeTempC;
        if (*core >= limit) {
            state.hotStreakCount += 1;
            if (state.hotStreakCount >= HelperSafety::triggerStreak && !state.emergencyActive) {
                log(helperLogLine("Thermal failsafe triggered at " + oneDecimal(*core) + "\u00B0C (limit " +
                                  defaultDecimalText(limit) + "\u00B0C)!"));
                state.emergencyActive = true;
                for (const FanSnapshot& fan : smc.readFans()) forceToSafeMaximum(smc, fan);
            }
        } else {
            state.hotStreakCount = 0;
            if (*core <= limit - HelperSafety::releaseMarginC && state.emergencyActive) {
                log(helperLogLine("Core temp cooled to " + oneDecimal(*core) +
                                  "\u00B0C \u2014 releasing emergency lock."));
                state.emergencyActive = false;
                // With the application still heartbeating, its next request
                // sets the fans; without it nothing would.
                if (!state.isManualActive || heartbeatLost || state.releasePending)
                    reportRelease(state, releaseFans(state), log);
            }
        }
    }

    if (state.emergencyActive) {
        for (const FanSnapshot& fan : smc.readFans()) {
            if (!isManual(fan.mode) || fan.targetRPM < HelperSafety::holdFraction * fan.safeMaxRPM())
                forceToSafeMaximum(smc, fan);
        }
    }
    noteSMCConnection(state, log);
}

}  // namespace kelvane
