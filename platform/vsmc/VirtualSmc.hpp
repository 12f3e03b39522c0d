#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "DeviceProfile.hpp"
#include "csmc/csmc.h"

namespace kelvane::vsmc {

// The device itself: one key table, the thermal model and the fault
// injections, behind one mutex so that every client's commands apply one at a
// time. Thread-safe.
class VirtualSmc {
public:
    // One model step covers this much simulated time.
    static constexpr double kTickSeconds = 0.2;

    explicit VirtualSmc(DeviceProfile profile);

    // Applies one 80-byte command from a client with the given uid. Writes
    // are refused (result 0x86) unless `mayWrite`.
    csmc_command handle(const csmc_command& request, uid_t uid, bool mayWrite);

    // Runs one control command (first word is the command). Commands that
    // change the device are refused unless `mayChange`.
    nlohmann::json control(const std::vector<std::string>& words, bool mayChange);

    // Advances the thermal model by one step.
    void tick();

    const std::string& profileName() const { return profile_.name; }

private:
    using Clock = std::chrono::steady_clock;

    struct Key {
        KeySpec spec;
        uint32_t code = 0;
        std::vector<uint8_t> bytes;  // plain keys only
        std::optional<std::vector<uint8_t>> pin;
        uint8_t failInfo = 0;
        uint8_t failRead = 0;
        uint8_t failWrite = 0;
    };
    struct Fan {
        double minRPM = 0;
        double maxRPM = 0;
        double actualRPM = 0;
        double targetRPM = 0;
        int mode = 0;
    };
    struct HidReading {
        bool hasEvent = true;
        double celsius = 0;
    };
    struct HidService {
        int id = 0;
        HidServiceSpec spec;
        std::optional<HidReading> pin;
    };
    struct LogEntry {
        uint64_t seq = 0;
        uid_t uid = 0;
        uint8_t command = 0;
        std::string key;
        uint32_t index = 0;
        uint32_t dataSize = 0;
        std::string bytes;
        uint8_t result = 0;
    };
    enum class UnlockBehaviour { modeZero, accept, never };

    void resetLocked();
    void stepLocked();
    void refreshUnlockLocked(Clock::time_point now);
    bool fanForced(size_t index) const;
    double controllerTarget(const Fan& fan) const;
    double modelTemperature(double scale, double offset) const;
    std::vector<uint8_t> liveBytes(const Key& key) const;
    std::vector<uint8_t> readBytes(const Key& key) const;
    uint8_t writeLocked(Key& key, const std::vector<uint8_t>& bytes, Clock::time_point now);
    Key* findKey(const std::string& name);
    std::optional<HidReading> hidReading(const HidService& service) const;
    nlohmann::json statusJson() const;
    nlohmann::json keysJson(const std::string& prefix) const;
    nlohmann::json hidJson() const;
    nlohmann::json unlockJson() const;
    nlohmann::json logJson(const std::vector<std::string>& filters) const;
    nlohmann::json controlLocked(const std::vector<std::string>& words);

    const DeviceProfile profile_;
    mutable std::mutex mutex_;
    std::vector<Key> keys_;  // in key-code order
    std::unordered_map<uint32_t, size_t> keyIndex_;
    std::vector<Fan> fans_;
    std::vector<HidService> hid_;
    int nextHidId_ = 1;
    double load_ = 0;
    double dieCelsius_ = 0;
    uint64_t ticks_ = 0;
    uint32_t mask_ = 0;
    int ftst_ = 0;
    bool unlocked_ = false;
    Clock::time_point ftstRaisedAt_{};
    UnlockBehaviour unlockBehaviour_ = UnlockBehaviour::modeZero;
    double unlockDelaySeconds_ = 0.5;
    std::deque<LogEntry> log_;
    uint64_t nextSeq_ = 1;
};

}  // namespace kelvane::vsmc
