#pragma once

#include <vector>

#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"

namespace kelvane {

// The direct hardware reads of the application: fans from the SMC and the
// temperature readings. Called from the poll worker's thread, possibly beside
// a one-off refresh, so implementations guard themselves.
class HardwareReader {
public:
    virtual ~HardwareReader() = default;

    // False when AppleSMC could not be opened; readFans() is then empty.
    virtual bool hasSMC() const = 0;
    virtual std::vector<FanSnapshot> readFans() = 0;
    virtual std::vector<TemperatureReading> readAllSensors() = 0;
};

}  // namespace kelvane
