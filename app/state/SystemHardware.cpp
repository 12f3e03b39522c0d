#include "state/SystemHardware.hpp"

#include "sensors/SensorMonitor.hpp"
#include "smc/SMCClient.hpp"

namespace kelvane {

SystemHardware::SystemHardware() {
    try {
        smc_ = std::make_shared<SMCClient>();
    } catch (const std::exception&) {
        smc_.reset();
    }
    sensorMonitor_ = std::make_unique<SensorMonitor>(smc_);
}

SystemHardware::~SystemHardware() = default;

std::vector<FanSnapshot> SystemHardware::readFans() {
    if (!smc_) return {};
    return smc_->readFans();
}

std::vector<TemperatureReading> SystemHardware::readAllSensors() { return sensorMonitor_->readAllSensors(); }

}  // namespace kelvane
