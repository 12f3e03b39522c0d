#pragma once

#include <functional>
#include <vector>

#include "protocol/HelperRequest.hpp"
#include "protocol/HelperResponse.hpp"
#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"

namespace kelvane {

// What the commands read and send, so tests can run them without a machine.
struct CliServices {
    // Opens AppleSMC and reads every fan; throws SMCError when it cannot open
    // it or loses it while reading.
    std::function<std::vector<FanSnapshot>()> readFans;
    // The summary readings, from the SMC when it opens and the HID services.
    std::function<std::vector<TemperatureReading>()> readSensors;
    // One exchange with the daemon (HelperIPCClient::send semantics).
    std::function<HelperResponse(const HelperRequest&, int timeoutSeconds)> send;
    // Whether KELVANE_ROOT moves the device's and the daemon's sockets; when
    // it does not and neither answers, the user may have forgotten to set it.
    bool systemRootIsSet = true;
};

// The real ones: a fresh SMCClient per read, the daemon at its system socket.
CliServices systemCliServices();

}  // namespace kelvane
