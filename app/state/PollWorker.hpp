#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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

// Timeouts of the poll's requests, whole seconds. A fan command may wait out
// the thermal unlock in the daemon (up to 6.5 s) and then fail: its reply is
// waited for, so that the failure is shown.
inline constexpr int kHeartbeatTimeoutSeconds = 3;
inline constexpr int kFanCommandTimeoutSeconds = 8;
inline constexpr int kStatusTimeoutSeconds = 2;
// Curve targets: smaller changes are ignored, larger rises apply at once.
inline constexpr double kCurveDeadbandRPM = 80;
// The temperature a curve is read at when neither its sensor nor "cpu_peak" is there.
inline constexpr double kFallbackCurveTemperature = 55.0;
// A set of targets the daemon refused goes out again this long after, unless
// the targets change first: repeated on every poll, a set that waits out the
// thermal unlock and fails would swing the fans between forced and automatic.
inline constexpr std::chrono::seconds kRefusedSetRetryInterval{60};

// Lets fan commands through until closed. Closing waits until a command in
// progress has been written to the daemon, not for its reply: the daemon
// serves connections in order, so what is sent after the close lands after
// that command, and the wait for its reply is given up.
class CommandGate {
public:
    using Send = std::function<std::optional<HelperResponse>(const HelperExchangeHooks& hooks)>;

    // Runs `send` unless the gate is closed; nothing when closed. `send`
    // reports through the hooks it is given when its request has gone out,
    // and stops waiting for the reply once they say it is abandoned.
    std::optional<HelperResponse> pass(const Send& send);
    // Refuses every later command, then waits up to `limit` for a command in
    // progress to be written.
    void close(std::chrono::milliseconds limit = std::chrono::seconds(1));

private:
    std::mutex mutex_;
    std::condition_variable written_;
    std::atomic<bool> closed_{false};
    int writing_ = 0;
};

// Targets the daemon refused, and when.
struct RefusedSet {
    std::vector<double> targets;
    std::chrono::system_clock::time_point at;
    // The fans the refusal left forced, with the targets they read then.
    std::map<int, double> forcedAt;
    // The daemon process that refused it, when the connection told: the
    // refusal is its word, not that of a daemon started since.
    std::optional<std::int64_t> daemonProcessID;
    bool operator==(const RefusedSet&) const = default;
};

// What the poll takes from the main thread.
struct Input {
    FanPreset activePreset;
    bool forceApply = false;
    bool independentFanControl = false;
    std::map<int, double> manualFanRPMs;
    std::map<int, double> previousTargets;
    std::optional<RefusedSet> refusedSet;
    std::chrono::system_clock::time_point now;
};

// How the daemon's failsafe holds the fans, as its reply tells it: the fans
// the reply carries (else those read here) all held at maximum, and the
// daemon's reason when it could not force or read them. Claims nothing when the
// reply has no emergency.
struct EmergencyHold {
    bool fansHeld = false;
    std::optional<std::string> failure;
    // The failure came with no fans: the daemon cannot reach them at all
    // (its SMC is out of reach), so it says nothing of what they do.
    bool fansOutOfReach = false;
    // The failure says a fan cannot be read: whether it runs at full speed
    // is not known, so it is not said to be a fan the failsafe could not force.
    bool fanUnreadable = false;
};
EmergencyHold emergencyHoldOf(const HelperResponse& reply, const std::vector<FanSnapshot>& fans);

// What the poll hands back to the main thread.
struct PollResult {
    std::vector<FanSnapshot> fans;
    std::vector<TemperatureReading> sensors;
    bool emergencyActive = false;
    EmergencyHold emergencyHold;
    // The next previous targets: none while the failsafe holds the fans.
    std::map<int, double> targets;
    std::optional<std::string> errorMessage;
    // The refused set still held back (its refusal still stands), or the one
    // this poll sent and the daemon refused.
    std::optional<RefusedSet> refusedSet;
    // Why the heartbeat got no reply, by the daemon client's rule (absent,
    // busy, or refusing this user); none exactly when a reply came.
    std::optional<HelperClientError::DaemonPresence> daemonUnanswered;
    // The failsafe limit the heartbeat's reply carried, and the process of
    // the daemon that sent it (when the connection tells).
    std::optional<double> daemonFailsafeTempC;
    std::optional<std::int64_t> daemonProcessID;
    // Whether AppleSMC was open for this poll's reads.
    bool smcOpen = true;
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
// previous target, reads a target 1 RPM or more off the one applied to it
// (the failsafe left it at maximum, say), or a target moved by 1 RPM or
// more. False without fans.
bool shouldApplyTargets(const std::vector<double>& targets, const std::vector<FanSnapshot>& fans,
                        const std::map<int, double>& prevTargets);

// The one-off refresh: a status request, then the fans (the reply's, else the
// SMC's) and the readings.
struct RefreshResult {
    std::vector<FanSnapshot> fans;
    std::vector<TemperatureReading> sensors;
    std::optional<HelperResponse> reply;
    // The failsafe as the reply tells it, as in PollResult.
    bool emergencyActive = false;
    EmergencyHold emergencyHold;
    // As PollResult::daemonUnanswered, for the status request.
    std::optional<HelperClientError::DaemonPresence> daemonUnanswered;
    std::optional<std::int64_t> daemonProcessID;
    bool smcOpen = true;
};
RefreshResult refresh(HardwareReader& hardware, DaemonClient& daemon);

// Sends one request; nothing when it fails in any way.
std::optional<HelperResponse> trySend(DaemonClient& daemon, const HelperRequest& request, int timeoutSeconds);
// The same, telling `hooks` how it goes (DaemonClient::sendObserved).
std::optional<HelperResponse> trySend(DaemonClient& daemon, const HelperRequest& request, int timeoutSeconds,
                                      const HelperExchangeHooks& hooks);
// The same, noting in `unanswered` why no reply came (the daemon client's
// rule; another failure counts as no daemon), and none when one came.
std::optional<HelperResponse> trySend(DaemonClient& daemon, const HelperRequest& request, int timeoutSeconds,
                                      const HelperExchangeHooks& hooks,
                                      std::optional<HelperClientError::DaemonPresence>& unanswered);

}  // namespace kelvane::PollWorker
