#include "daemon/HelperDaemonState.hpp"

#include <utility>

namespace kelvane {

HelperDaemonState::HelperDaemonState(std::shared_ptr<SMCClient> smcClient, std::unique_ptr<SensorMonitor> monitor,
                                     double uptimeNow)
    : smc(std::move(smcClient)), sensors(std::move(monitor)), lastHeartbeatUptime(uptimeNow) {}

FanRelease releaseLeftoverFanControl(SMCClient& smc) {
    // Lowered after the fans, once they are all back: on a locked machine
    // the mode keys take writes only while the unlock is still up.
    smc.adoptRaisedUnlock();
    return smc.setAllFansAuto();
}

}  // namespace kelvane
