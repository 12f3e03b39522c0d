#include "daemon/HelperDaemonState.hpp"

#include <utility>

namespace kelvane {

HelperDaemonState::HelperDaemonState(std::shared_ptr<SMCClient> smcClient, std::unique_ptr<SensorMonitor> monitor,
                                     double uptimeNow)
    : smc(std::move(smcClient)), sensors(std::move(monitor)), lastHeartbeatUptime(uptimeNow) {}

void releaseLeftoverFanControl(SMCClient& smc) {
    // Fans first: with a locked machine the mode keys take writes only while
    // the unlock is still up.
    smc.setAllFansAuto();
    const std::optional<double> unlock = smc.readDouble("Ftst");
    if (unlock && *unlock != 0) {
        try {
            smc.writeRaw("Ftst", {0});
        } catch (const SMCError&) {
            // Nothing more can be done from here; the fans are already released.
        }
    }
}

}  // namespace kelvane
