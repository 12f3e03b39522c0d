/*
 * Wires the real devices into CliServices: readFans and readSensors each open a fresh SMCClient on
 * every call and release it on return, send builds one HelperIPCClient per exchange, and
 * systemRootIsSet is read once, when the services are built.
 */
#include "cli/CliServices.hpp"

#include <memory>

#include "protocol/HelperIPCClient.hpp"
#include "sensors/SensorMonitor.hpp"
#include "smc/SMCClient.hpp"
#include "smc/SMCError.hpp"
#include "sysroot/sysroot.hpp"

namespace kelvane {

CliServices systemCliServices() {
    CliServices services;
    services.readFans = [] {
        SMCClient smc;
        std::vector<FanSnapshot> fans = smc.readFans();
        // A device that stopped answering half-way gives no fans, not "none".
        if (!smc.connected()) throw SMCError::openFailed();
        return fans;
    };
    services.readSensors = [] {
        // Stays null when the constructor throws SMCError, and the monitor is built with that null
        // pointer; any other exception still leaves the lambda.
        std::shared_ptr<SMCClient> smc;
        try {
            smc = std::make_shared<SMCClient>();
        } catch (const SMCError&) {
            // Without AppleSMC the HID services still answer.
        }
        SensorMonitor monitor(smc);
        return monitor.readAllSensors();
    };
    services.send = [](const HelperRequest& request, int timeoutSeconds) {
        return HelperIPCClient().send(request, timeoutSeconds);
    };
    services.systemRootIsSet = systemRootIsSet();
    return services;
}

}  // namespace kelvane
