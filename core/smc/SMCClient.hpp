#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "smc/FanSnapshot.hpp"
#include "smc/SMCCodec.hpp"
#include "smc/SMCError.hpp"

namespace kelvane {

// A key's value as the SMC returned it: its type code and at most 32 bytes.
struct SMCRawValue {
    std::string type;
    std::vector<uint8_t> bytes;
};

// The clock of the thermal-unlock wait. Empty members use the steady clock
// and a real sleep; tests pass their own so a time-out costs no real time.
struct SMCClockHooks {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> sleep;
};

// The one connection to AppleSMC: key access, fan snapshots, forcing and
// releasing fans. Every public operation holds one recursive lock for its
// whole sequence of SMC commands, so sequences never interleave.
class SMCClient {
public:
    // Fan keys are "F" + index + two letters, and only four characters reach
    // the SMC, so fans from index 10 on cannot be addressed.
    static constexpr int kMaxAddressableFans = 10;

    SMCClient();  // throws SMCError::openFailed()
    explicit SMCClient(SMCClockHooks hooks);
    ~SMCClient();
    SMCClient(const SMCClient&) = delete;
    SMCClient& operator=(const SMCClient&) = delete;

    // Key access. readRaw/writeRaw throw SMCError; the others never throw.
    SMCRawValue readRaw(const std::string& key);
    std::optional<double> readDouble(const std::string& key);
    void writeRaw(const std::string& key, const std::vector<uint8_t>& bytes);
    bool keyExists(const std::string& key);
    // The fan count the SMC reports ("FNum"), 0...16.
    int fanCount();
    std::vector<std::string> enumerateKeys(char prefix);

    // Fans. readFans never throws; setFanTarget/setFanAuto throw SMCError.
    std::vector<FanSnapshot> readFans();
    std::string resolveModeKey(int index);
    // Forces the fan into manual control and writes its target; returns the
    // speed written.
    double setFanTarget(int index, double rpm, bool allowBelowMin);
    void setFanAuto(int index);
    // Returns every fan, and "Ftst" when this client raised it; never throws.
    void setAllFansAuto();

private:
    void openConnection();
    int addressableFanCount();
    void checkFanIndex(int index);
    uint16_t readMask();
    void writeMask(uint16_t mask);
    void unlockThermalDaemonIfNeeded(const std::string& modeKey);

    std::recursive_mutex lock_;
    uint32_t conn_ = 0;
    bool ftstActivated_ = false;
    std::map<int, std::string> modeKeyCache_;
    SMCClockHooks clock_;
};

}  // namespace kelvane
