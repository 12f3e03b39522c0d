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

// The clock of the thermal-unlock wait and of reconnecting. Empty members use
// the steady clock and a real sleep; tests pass their own so a time-out costs
// no real time.
struct SMCClockHooks {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::steady_clock::duration)> sleep;
};

// What returning every fan to automatic control achieved, as read back from
// the SMC afterwards.
struct FanRelease {
    struct StuckFan {
        int index = 0;
        // The error met while releasing this fan; none when the write went
        // through and the fan still reads as forced.
        std::optional<SMCError> cause;
    };
    // Fans that still read as forced, or whose release failed and whose mode
    // cannot be read back.
    std::vector<StuckFan> stuck;
    // Set when the fans could not even be counted: the SMC is out of reach
    // (openFailed) or its fan count is unreadable.
    std::optional<SMCError> blocked;

    bool complete() const { return stuck.empty() && !blocked; }
};

// The one connection to AppleSMC: key access, fan snapshots, forcing and
// releasing fans. Every public operation holds one recursive lock for its
// whole sequence of SMC commands, so sequences never interleave.
//
// A kernel call that fails (the device went away or stopped answering)
// closes the connection; a later operation opens a new one, at most once per
// reconnectInterval, so a device that is gone costs one attempt a second
// rather than one per key. While there is no connection, readRaw and
// writeRaw throw openFailed and the other operations fall back as for an
// unreadable key.
class SMCClient {
public:
    // Fan keys are "F" + index + two letters, and only four characters reach
    // the SMC, so fans from index 10 on cannot be addressed.
    static constexpr int kMaxAddressableFans = 10;
    static constexpr std::chrono::seconds reconnectInterval{1};

    SMCClient();  // throws SMCError::openFailed()
    explicit SMCClient(SMCClockHooks hooks);
    ~SMCClient();
    SMCClient(const SMCClient&) = delete;
    SMCClient& operator=(const SMCClient&) = delete;

    // False from a failed kernel call until a new connection is open.
    bool connected();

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
    // speed written. A forced-fan mask that cannot be read fails the call
    // before anything is written.
    double setFanTarget(int index, double rpm, bool allowBelowMin);
    // The same, without ever waiting for the thermal unlock: no value while
    // an unlock this client raised has not yet taken effect, so the caller
    // tries again later and holds no lock meanwhile. Past the unlock's
    // time-out it throws unlockTimeout and leaves "Ftst" raised, since the
    // unlock may still take effect; setAllFansAuto lowers it.
    std::optional<double> trySetFanTarget(int index, double rpm, bool allowBelowMin);
    // Ends the wait for the unlock that trySetFanTarget began, once nothing
    // pursues it: the next forcing that needs the unlock waits its whole time
    // again instead of timing out at once on an old wait. "Ftst" stays as it
    // is.
    void endUnlockWait();
    void setFanAuto(int index);
    // Tries every fan, then reads the modes (or the mask) back; lowers
    // "Ftst" when this client raised it and every fan is back. Never throws.
    FanRelease setAllFansAuto();
    // Takes a raised "Ftst" as this client's own, so that setAllFansAuto
    // lowers it once the fans are back: an earlier process may have died
    // holding it.
    void adoptRaisedUnlock();

private:
    enum class KeyPresence { present, missing, unknown };
    // What a key-info lookup says of a key: unknown when it failed otherwise
    // than with "not found".
    KeyPresence keyPresence(const std::string& key);
    void openConnection();
    // True when a connection is open, opening a new one for a lost one when
    // the interval allows.
    bool ensureConnection();
    // Passes a command layer status through; a kernel failure closes the
    // connection.
    int32_t checked(int32_t status);
    // Whether fan `index` reads as forced; no value when its mode cannot be read.
    std::optional<bool> readForced(int index);
    int addressableFanCount();
    void checkFanIndex(int index);
    // The forced-fan mask; throws when it cannot be read or decoded.
    uint16_t readMaskExactly();
    // The same, with an unreadable mask taken as no fan forced.
    uint16_t readMask();
    void writeMask(uint16_t mask);
    enum class UnlockWait { untilTimeout, none };
    // No value only when `wait` is none and the unlock has not taken effect yet.
    std::optional<double> forceFan(int index, double rpm, bool allowBelowMin, UnlockWait wait);
    // Writes "Ftst" = 1 and starts the wait for it to take effect.
    void raiseUnlock();
    // One attempt: the mode key reads 0 (the system let go of the fan) or
    // takes the write of 1.
    bool unlockTookEffect(const std::string& modeKey);
    // Waits for the unlock, trying every 0.25 s; lowers "Ftst" and throws
    // unlockTimeout after 6.5 s.
    void unlockThermalDaemonIfNeeded(const std::string& modeKey);
    // One attempt within the wait in progress (started when there is none).
    bool tryThermalUnlock(const std::string& modeKey);

    std::recursive_mutex lock_;
    uint32_t conn_ = 0;
    // When the connection was lost or a new one last failed to open.
    std::optional<std::chrono::steady_clock::time_point> lastOpenAttempt_;
    bool ftstActivated_ = false;
    // When the wait for the unlock to take effect began; none while no
    // forcing is waiting for it.
    std::optional<std::chrono::steady_clock::time_point> unlockWaitStart_;
    std::map<int, std::string> modeKeyCache_;
    SMCClockHooks clock_;
};

}  // namespace kelvane
