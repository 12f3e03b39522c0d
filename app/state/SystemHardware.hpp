#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "state/HardwareReader.hpp"

namespace kelvane {

class SMCClient;
class SensorMonitor;

// The machine's own SMC and temperature services. An SMC that cannot be
// opened is no error: the sensor reader then works from the HID services
// alone and the fan list is empty, and each read tries to open the SMC again,
// at most once per SMCClient::reconnectInterval, so an application started
// before the SMC finds it once it is there.
class SystemHardware final : public HardwareReader {
public:
    SystemHardware();
    ~SystemHardware() override;

    // Open and connected.
    bool hasSMC() const override;
    std::vector<FanSnapshot> readFans() override;
    std::vector<TemperatureReading> readAllSensors() override;

private:
    struct Services {
        std::shared_ptr<SMCClient> smc;
        std::shared_ptr<SensorMonitor> sensorMonitor;
    };
    // The services, after a new attempt to open a missing SMC when one is due.
    Services services();
    void openSMCIfDue();

    mutable std::mutex mutex_;
    std::shared_ptr<SMCClient> smc_;
    std::shared_ptr<SensorMonitor> sensorMonitor_;
    std::optional<std::chrono::steady_clock::time_point> lastOpenAttempt_;
};

}  // namespace kelvane
