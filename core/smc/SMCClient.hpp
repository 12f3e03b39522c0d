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
#include "smc/SMCValueFormat.hpp"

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
        // through and the fan still reads as forced. For an unreadable fan,
        // why its mode cannot be read.
        std::optional<SMCError> cause;
        // Its release failed and its mode cannot be read back: whether it is
        // forced is not known.
        bool unreadable = false;
    };
    // Fans that still read as forced, or whose release failed and whose mode
    // cannot be read back.
    std::vector<StuckFan> stuck;
    // Set when the fans could not even be counted: the SMC is out of reach
    // (openFailed) or its fan count is unreadable.
    std::optional<SMCError> blocked;

    bool complete() const { return stuck.empty() && !blocked; }
    // Some fan reads forced still (not merely unreadable).
    bool anyStillForced() const;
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
    // Runs between two tries of the thermal unlock, with no lock of this
    // client held; `pause` waits the retry interval on the client's clock.
    // A caller lets go of its own locks around the pause, and may throw to
    // give the forcing up (the unlock stays raised, its wait as it is).
    using UnlockInterlude = std::function<void(const std::function<void()>& pause)>;

    // Forces the fan into manual control and writes its target; returns the
    // speed written. A forced-fan mask that cannot be read fails the call
    // before anything is written. A fan that needs the thermal unlock waits
    // up to 6.5 s for it, through `interlude` (a plain pause without one);
    // past that "Ftst" is lowered and unlockTimeout thrown.
    double setFanTarget(int index, double rpm, bool allowBelowMin, const UnlockInterlude& interlude = {});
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
    // Whether fan `index` reads as forced; throws why when its mode cannot
    // be read.
    bool readForced(int index);
    int addressableFanCount();
    void checkFanIndex(int index);
    // The forced-fan mask; throws when it cannot be read or decoded.
    uint16_t readMaskExactly();
    // The same, with an unreadable mask taken as no fan forced: for clearing
    // a bit only, where the guess can but release fans.
    uint16_t readMask();
    void writeMask(uint16_t mask);
    // A key's type code from its key info: what a write is encoded for,
    // known without reading the key's value.
    std::string keyType(const std::string& key);

    // One forcing: the fan checked and the speed clamped and encoded before
    // anything is written.
    struct Forcing {
        int index = 0;
        std::string modeKey;
        std::string targetKey;
        SMCValueFormat format = SMCValueFormat::Kind::unknown;
        double target = 0;
    };
    Forcing prepareForcing(int index, double rpm, bool allowBelowMin);
    // Puts the fan into manual control; false while the thermal unlock it
    // needs has not taken effect yet (one attempt within the wait).
    bool takeManualControl(const Forcing& forcing);
    // The unlock's next attempt for a forcing that waits for it, and then
    // manual control; false while it has not taken effect.
    bool continueUnlock(const Forcing& forcing);
    double writeTarget(const Forcing& forcing);
    // No value while the unlock has not taken effect yet.
    std::optional<double> forceFan(int index, double rpm, bool allowBelowMin);
    // Writes "Ftst" = 1 and starts the wait for it to take effect.
    void raiseUnlock();
    // Lowers "Ftst" after a wait that ran out (a failure is ignored).
    void lowerUnlock();
    // One attempt: the mode key reads 0 (the system let go of the fan) or
    // takes the write of 1.
    bool unlockTookEffect(const std::string& modeKey);
    // One attempt within the wait in progress (started when there is none);
    // throws unlockTimeout once the wait has lasted 6.5 s.
    bool tryThermalUnlock(const std::string& modeKey);

    std::recursive_mutex lock_;
    uint32_t conn_ = 0;
    // When the connection was lost or a new one last failed to open.
    std::optional<std::chrono::steady_clock::time_point> lastOpenAttempt_;
    bool ftstActivated_ = false;
    // When the wait for the unlock to take effect began; none while no
    // forcing is waiting for it.
    std::optional<std::chrono::steady_clock::time_point> unlockWaitStart_;
    // The mode key's last refusal within the wait, unless it read as locked
    // by the system: the reason a time-out gives.
    std::optional<SMCError> unlockRefusal_;
    std::map<int, std::string> modeKeyCache_;
    SMCClockHooks clock_;
};

}  // namespace kelvane
