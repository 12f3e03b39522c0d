#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "curves/FanPreset.hpp"
#include "protocol/HelperResponse.hpp"
#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"
#include "state/DaemonClient.hpp"
#include "state/HardwareReader.hpp"

// The blocking half of the application's poll and of its one-off refresh.
// Pure functions of their inputs and the two services: they run on a worker
// thread and touch no application state.
namespace kelvane::PollWorker {

// Timeouts of the poll's requests, whole seconds.
inline constexpr int kHeartbeatTimeoutSeconds = 3;
inline constexpr int kFanCommandTimeoutSeconds = 4;
inline constexpr int kStatusTimeoutSeconds = 2;
// Curve targets: smaller changes are ignored, larger rises apply at once.
inline constexpr double kCurveDeadbandRPM = 80;
// The temperature a curve is read at when neither its sensor nor "cpu_peak" is there.
inline constexpr double kFallbackCurveTemperature = 55.0;

// Lets fan commands through until closed. A command is sent while the gate is
// held, so closing waits for one in progress and no command follows.
class CommandGate {
public:
    // Runs `send` unless the gate is closed; nothing when closed.
    std::optional<HelperResponse> pass(const std::function<std::optional<HelperResponse>()>& send) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_) return std::nullopt;
        return send();
    }
    // Waits for a command in progress, then refuses every later one.
    void close() {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
    }

private:
    std::mutex mutex_;
    bool closed_ = false;
};

// What the poll takes from the main thread.
struct Input {
    FanPreset activePreset;
    bool forceApply = false;
    bool independentFanControl = false;
    std::map<int, double> manualFanRPMs;
    std::map<int, double> previousTargets;
};

// What the poll hands back to the main thread.
struct PollResult {
    std::vector<FanSnapshot> fans;
    std::vector<TemperatureReading> sensors;
    bool helperRunning = false;
    bool emergencyActive = false;
    std::map<int, double> targets;  // the next previous targets
    std::optional<std::string> errorMessage;
};

// One poll: read the sensors, heartbeat the daemon, work out and send the
// active preset's targets when they need applying.
// Fan commands pass through `gate` when one is given.
PollResult run(const Input& input, HardwareReader& hardware, DaemonClient& daemon, CommandGate* gate = nullptr);

// The curve's input: the reading `sensorID`, else "cpu_peak", else 55 °C.
double curveTemperature(const std::string& sensorID, const std::vector<TemperatureReading>& readings);

// One target per fan, in fan order, for a constant-speed, full-blast or curve
// mode (an automatic mode has none and gives an empty list).
std::vector<double> computeTargets(const PresetMode& mode, const std::vector<FanSnapshot>& fans,
                                   const std::vector<TemperatureReading>& readings, bool independentFanControl,
                                   const std::map<int, double>& manualFanRPMs,
                                   const std::map<int, double>& previousTargets);

// Whether targets must be sent: some fan is not under manual control, has no
// previous target, or a target moved by 1 RPM or more. False without fans.
bool shouldApplyTargets(const std::vector<double>& targets, const std::vector<FanSnapshot>& fans,
                        const std::map<int, double>& prevTargets);

// The one-off refresh: a status request, then the fans (the reply's, else the
// SMC's) and the readings.
struct RefreshResult {
    std::vector<FanSnapshot> fans;
    std::vector<TemperatureReading> sensors;
    std::optional<HelperResponse> reply;
};
RefreshResult refresh(HardwareReader& hardware, DaemonClient& daemon);

// Sends one request; nothing when it fails in any way.
std::optional<HelperResponse> trySend(DaemonClient& daemon, const HelperRequest& request, int timeoutSeconds);

}  // namespace kelvane::PollWorker
