/*
 * Hands out the SMC client and the sensor reader, both made under one mutex, and retries opening a
 * missing SMC at most once per reconnect interval, rebuilding the sensor reader over each SMC that
 * opens.
 */
#include "state/SystemHardware.hpp"

#include "sensors/SensorMonitor.hpp"
#include "smc/SMCClient.hpp"

namespace kelvane {

SystemHardware::SystemHardware() {
    std::lock_guard<std::mutex> guard(mutex_);
    openSMCIfDue();
}

SystemHardware::~SystemHardware() = default;

void SystemHardware::openSMCIfDue() {
    const auto now = std::chrono::steady_clock::now();
    // The first call always tries, since no attempt is recorded yet, so the constructor always
    // leaves a sensor reader behind.
    if (lastOpenAttempt_ && now - *lastOpenAttempt_ < SMCClient::reconnectInterval) return;
    lastOpenAttempt_ = now;
    try {
        smc_ = std::make_shared<SMCClient>();
    } catch (const std::exception&) {
        smc_.reset();
    }
    // The sensor reader takes its SMC when made, and finds the HID services
    // then too: a new one over the SMC that just opened.
    if (smc_ || !sensorMonitor_) sensorMonitor_ = std::make_shared<SensorMonitor>(smc_);
}

SystemHardware::Services SystemHardware::services() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!smc_) openSMCIfDue();
    return {smc_, sensorMonitor_};
}

bool SystemHardware::hasSMC() const {
    // Copied under the lock so connected() runs outside it and the client outlives a replacement
    // meanwhile.
    std::shared_ptr<SMCClient> smc;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        smc = smc_;
    }
    return smc && smc->connected();
}

std::vector<FanSnapshot> SystemHardware::readFans() {
    const Services current = services();
    if (!current.smc) return {};
    return current.smc->readFans();
}

// Never null here: the constructor's first attempt always made one.
std::vector<TemperatureReading> SystemHardware::readAllSensors() { return services().sensorMonitor->readAllSensors(); }

}  // namespace kelvane
