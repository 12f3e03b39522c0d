#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "protocol/KelvaneConstants.hpp"
#include "sensors/SensorMonitor.hpp"
#include "smc/SMCClient.hpp"

namespace kelvane {

// The daemon's one state object, shared by the accept loop, the tick and the
// signal thread. `lock` guards every other field and every use of `smc` and
// `sensors`; it is taken before the sensor monitor's and the SMC client's own
// locks, never after.
struct HelperDaemonState {
    HelperDaemonState(std::shared_ptr<SMCClient> smc, std::unique_ptr<SensorMonitor> sensors, double uptimeNow);

    std::mutex lock;
    std::shared_ptr<SMCClient> smc;
    std::unique_ptr<SensorMonitor> sensors;
    // True while fans may be forced by a client request, or a release left
    // some forced; the watchdog only acts while it is set.
    bool isManualActive = false;
    double lastHeartbeatUptime = 0;
    double failsafeTempC = KelvaneConstants::defaultEmergencyTempC;
    bool emergencyActive = false;
    std::int64_t hotStreakCount = 0;
    // Set while a release of the fans left some of them forced: every tick
    // tries again until they are all back or a client takes them over.
    bool releasePending = false;
    // The release failure last logged, so that each is logged once.
    std::string loggedReleaseFailure;
    // Why the emergency's last hold could not force a fan; empty when none
    // failed (an unlock still awaited is no failure).
    std::string holdFailure;
    // The hold failure last logged, so that each is logged once.
    std::string loggedHoldFailure;
    // Whether the SMC connection was up after the last request or tick.
    bool smcReachable = true;
    // Core temperature keys that have answered since the start. A reading in
    // which one of them fails may lack the hot one: it never counts as cool.
    std::set<std::string> coreKeysAnswered;
    // The keys whose failure last kept a release back, as logged.
    std::string loggedPartialReading;
    // Set while a fan request waits for the thermal unlock with the lock let
    // go: the tick leaves the fans to it rather than retry a release.
    bool fanRequestWaiting = false;
    // Per fan, why a fan request last could not set it, as logged.
    std::map<int, std::string> loggedFanRequestFailures;
};

// Returns every fan to automatic control and lowers the thermal unlock when
// it is raised, whoever raised it: an earlier daemon that died may have left
// fans forced that nothing else would ever release.
FanRelease releaseLeftoverFanControl(SMCClient& smc);

}  // namespace kelvane
