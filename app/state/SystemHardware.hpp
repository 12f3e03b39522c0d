#pragma once

#include <memory>

#include "state/HardwareReader.hpp"

namespace kelvane {

class SMCClient;
class SensorMonitor;

// The machine's own SMC and temperature services. An SMC that cannot be
// opened is no error: the sensor reader then works from the HID services
// alone and the fan list is empty.
class SystemHardware final : public HardwareReader {
public:
    SystemHardware();
    ~SystemHardware() override;

    bool hasSMC() const override { return smc_ != nullptr; }
    std::vector<FanSnapshot> readFans() override;
    std::vector<TemperatureReading> readAllSensors() override;

private:
    std::shared_ptr<SMCClient> smc_;
    std::unique_ptr<SensorMonitor> sensorMonitor_;
};

}  // namespace kelvane
