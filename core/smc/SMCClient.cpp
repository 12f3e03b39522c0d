#include "smc/SMCClient.hpp"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "csmc/csmc.h"

namespace kelvane {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr auto kUnlockWait = std::chrono::milliseconds(6500);
constexpr auto kUnlockRetry = std::chrono::milliseconds(250);
constexpr int kMaxReportedFans = 16;
constexpr double kMaxKeyCount = 10000;
const std::string kMaskKey = "FS! ";
const std::string kUnlockKey = "Ftst";
const std::string kFanCountKey = "FNum";

std::string fanKey(int index, const char* suffix) { return "F" + std::to_string(index) + suffix; }

// "FNum" as a count: 0...16, no fans when it is no number.
int fanCountFrom(std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return 0;
    return static_cast<int>(std::clamp(*value, 0.0, static_cast<double>(kMaxReportedFans)));
}

// Mode values outside -1...10 are not modes at all; checked as doubles so no
// out-of-range value ever reaches an integer conversion.
bool isModeValue(double v) { return std::isfinite(v) && v >= -1 && v <= 10; }

}  // namespace

SMCClient::SMCClient() { openConnection(); }

SMCClient::SMCClient(SMCClockHooks hooks) : clock_(std::move(hooks)) { openConnection(); }

void SMCClient::openConnection() {
    if (!clock_.now) clock_.now = [] { return std::chrono::steady_clock::now(); };
    if (!clock_.sleep) clock_.sleep = [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); };
    conn_ = csmc_open();
    if (conn_ == 0) throw SMCError::openFailed();
}

SMCClient::~SMCClient() {
    Lock guard(lock_);
    if (conn_ != 0) {
        csmc_close(conn_);
        conn_ = 0;
    }
}

bool FanRelease::anyStillForced() const {
    return std::any_of(stuck.begin(), stuck.end(), [](const StuckFan& fan) { return !fan.unreadable; });
}

// ---- Connection -------------------------------------------------------------

bool SMCClient::connected() {
    Lock guard(lock_);
    return conn_ != 0;
}

bool SMCClient::ensureConnection() {
    if (conn_ != 0) return true;
    const auto now = clock_.now();
    if (lastOpenAttempt_ && now - *lastOpenAttempt_ < reconnectInterval) return false;
    lastOpenAttempt_ = now;
    conn_ = csmc_open();
    // A device found again may have lost the unlock: a wait in progress
    // starts over, raising it anew.
    if (conn_ != 0) unlockWaitStart_.reset();
    return conn_ != 0;
}

int32_t SMCClient::checked(int32_t status) {
    // 0, -1 and -2 come from the command layer; anything else is the kernel
    // saying the connection no longer works.
    if (status != 0 && status != -1 && status != -2 && conn_ != 0) {
        csmc_close(conn_);
        conn_ = 0;
        lastOpenAttempt_ = clock_.now();
    }
    return status;
}

// ---- Key access -------------------------------------------------------------

SMCRawValue SMCClient::readRaw(const std::string& key) {
    Lock guard(lock_);
    if (!ensureConnection()) throw SMCError::openFailed();
    csmc_value value{};
    const int32_t rc = checked(csmc_read_key(conn_, SMCCodec::toFourCC(key), &value));
    if (rc != 0) {
        if (value.result == CSMC_RESULT_KEY_NOT_FOUND) throw SMCError::keyNotFound(key);
        throw SMCError::readFailed(key, rc, value.result);
    }
    const size_t size = std::min<size_t>(value.data_size, CSMC_MAX_BYTES);
    return {SMCCodec::fromFourCC(value.data_type), std::vector<uint8_t>(value.bytes, value.bytes + size)};
}

std::optional<double> SMCClient::readDouble(const std::string& key) {
    Lock guard(lock_);
    try {
        const SMCRawValue raw = readRaw(key);
        return SMCCodec::decodeDouble(raw.type, raw.bytes);
    } catch (const SMCError&) {
        return std::nullopt;
    }
}

void SMCClient::writeRaw(const std::string& key, const std::vector<uint8_t>& bytes) {
    Lock guard(lock_);
    if (!ensureConnection()) throw SMCError::openFailed();
    // Oversized arrays are passed as 33 so the C layer refuses them.
    const auto length = static_cast<uint32_t>(std::min<size_t>(bytes.size(), CSMC_MAX_BYTES + 1));
    uint8_t result = 0;
    const int32_t rc = checked(csmc_write_key(conn_, SMCCodec::toFourCC(key), bytes.data(), length, &result));
    if (rc != 0) throw SMCError::writeFailed(key, rc, result);
}

bool SMCClient::keyExists(const std::string& key) { return keyPresence(key) == KeyPresence::present; }

SMCClient::KeyPresence SMCClient::keyPresence(const std::string& key) {
    Lock guard(lock_);
    if (!ensureConnection()) return KeyPresence::unknown;
    csmc_key_info info{};
    uint8_t result = 0;
    const int32_t rc = checked(csmc_get_key_info(conn_, SMCCodec::toFourCC(key), &info, &result));
    if (rc == 0) return KeyPresence::present;
    return rc == -2 && result == CSMC_RESULT_KEY_NOT_FOUND ? KeyPresence::missing : KeyPresence::unknown;
}

int SMCClient::fanCount() {
    Lock guard(lock_);
    return fanCountFrom(readDouble(kFanCountKey));
}

std::vector<std::string> SMCClient::enumerateKeys(char prefix) {
    const std::optional<double> total = readDouble("#KEY");
    if (!total || !std::isfinite(*total)) return {};
    const auto count = static_cast<uint32_t>(std::clamp(*total, 0.0, kMaxKeyCount));

    std::vector<std::string> names;
    names.reserve(300);
    Lock guard(lock_);
    for (uint32_t index = 0; index < count; ++index) {
        // A walk cut short by a lost connection ends here; it is not resumed
        // on another one.
        if (conn_ == 0) break;
        uint32_t code = 0;
        if (checked(csmc_get_key_at_index(conn_, index, &code, nullptr)) != 0) continue;
        std::string name = SMCCodec::fromFourCC(code);
        if (name.front() == prefix) names.push_back(std::move(name));
    }
    return names;
}

// ---- Fans -------------------------------------------------------------------

int SMCClient::addressableFanCount() { return std::min(fanCount(), kMaxAddressableFans); }

void SMCClient::checkFanIndex(int index) {
    const int count = addressableFanCount();
    // Without a connection no fan is out of range; the SMC is out of reach.
    if (conn_ == 0) throw SMCError::openFailed();
    if (index < 0 || index >= count) throw SMCError::invalidFanIndex(index);
}

uint16_t SMCClient::readMaskExactly() {
    const SMCRawValue raw = readRaw(kMaskKey);
    const std::optional<double> value = SMCCodec::decodeDouble(raw.type, raw.bytes);
    if (!value || !std::isfinite(*value) || *value < 0 || *value > 65535) throw SMCError::readFailed(kMaskKey, -1, 0);
    return static_cast<uint16_t>(*value);
}

uint16_t SMCClient::readMask() {
    try {
        return readMaskExactly();
    } catch (const SMCError&) {
        return 0;
    }
}

void SMCClient::writeMask(uint16_t mask) {
    writeRaw(kMaskKey, {static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask & 0xFF)});
}

std::string SMCClient::resolveModeKey(int index) {
    Lock guard(lock_);
    if (const auto cached = modeKeyCache_.find(index); cached != modeKeyCache_.end()) return cached->second;
    std::string chosen = fanKey(index, "md");
    // Only an answer every lookup gave plainly is kept: a key whose lookup
    // failed otherwise than "not found" (a failing key, a device that went
    // away) may well exist, and taking the next name for good would name a
    // key this machine lacks. Such a key is the answer this time, as it
    // comes first, and the lookup is made again next time.
    bool plain = true;
    // Keys of unaddressable fans would be cut to four characters and could
    // name another key, so they are not looked up.
    if (index >= 0 && index < kMaxAddressableFans) {
        for (const std::string& candidate : {fanKey(index, "Md"), fanKey(index, "md"), kMaskKey}) {
            const KeyPresence presence = keyPresence(candidate);
            if (presence == KeyPresence::missing) continue;
            chosen = candidate;
            plain = presence == KeyPresence::present;
            break;
        }
    }
    if (plain) modeKeyCache_.emplace(index, chosen);
    return chosen;
}

std::vector<FanSnapshot> SMCClient::readFans() {
    Lock guard(lock_);
    const int count = addressableFanCount();
    std::vector<FanSnapshot> fans;
    fans.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        FanSnapshot fan;
        fan.id = i;
        const double actual = readDouble(fanKey(i, "Ac")).value_or(0);
        const double minimum = readDouble(fanKey(i, "Mn")).value_or(kFallbackMinRPM);
        const double maximum = readDouble(fanKey(i, "Mx")).value_or(kFallbackMaxRPM);
        const double target = readDouble(fanKey(i, "Tg")).value_or(actual);

        fan.actualRPM = (std::isfinite(actual) && actual >= 0) ? actual : 0;
        fan.minRPM = safeMinimum(minimum);
        fan.maxRPM = safeMaximum(maximum, fan.minRPM);
        fan.targetRPM = (std::isfinite(target) && target >= 0) ? target : fan.actualRPM;

        fan.modeKey = resolveModeKey(i);
        if (fan.modeKey == kMaskKey) {
            // A mask that cannot be read tells nothing of the fans it covers.
            try {
                fan.mode = (readMaskExactly() >> i) & 1u ? FanMode::manual : FanMode::auto_;
            } catch (const SMCError&) {
                fan.mode = FanMode::unknown;
            }
        } else {
            const std::optional<double> mode = readDouble(fan.modeKey);
            fan.mode = FanMode::unknown;
            if (mode && isModeValue(*mode))
                fan.mode = fanModeFromRaw(static_cast<long long>(std::trunc(*mode))).value_or(FanMode::unknown);
        }

        fan.name = count == 2 ? (i == 0 ? "Left Fan" : "Right Fan") : "Fan " + std::to_string(i + 1);
        fans.push_back(std::move(fan));
    }
    return fans;
}

double SMCClient::setFanTarget(int index, double rpm, bool allowBelowMin, const UnlockInterlude& interlude) {
    std::optional<Forcing> forcing;
    {
        Lock guard(lock_);
        // Its own whole wait, whatever an earlier forcing left of one.
        unlockWaitStart_.reset();
        forcing = prepareForcing(index, rpm, allowBelowMin);
        if (takeManualControl(*forcing)) return writeTarget(*forcing);
    }
    // Between tries nothing is held, so other users of the client (and,
    // through the interlude, the caller's) are not kept waiting.
    const std::function<void()> pause = [this] { clock_.sleep(kUnlockRetry); };
    while (true) {
        if (interlude) interlude(pause);
        else pause();
        Lock guard(lock_);
        try {
            if (continueUnlock(*forcing)) return writeTarget(*forcing);
        } catch (const SMCError& error) {
            if (error.kind() == SMCError::Kind::unlockTimeout) lowerUnlock();
            throw;
        }
    }
}

std::optional<double> SMCClient::trySetFanTarget(int index, double rpm, bool allowBelowMin) {
    return forceFan(index, rpm, allowBelowMin);
}

std::string SMCClient::keyType(const std::string& key) {
    if (!ensureConnection()) throw SMCError::openFailed();
    csmc_key_info info{};
    uint8_t result = 0;
    const int32_t rc = checked(csmc_get_key_info(conn_, SMCCodec::toFourCC(key), &info, &result));
    if (rc == 0) return SMCCodec::fromFourCC(info.data_type);
    if (rc == -2 && result == CSMC_RESULT_KEY_NOT_FOUND) throw SMCError::keyNotFound(key);
    throw SMCError::readFailed(key, rc, result);
}

SMCClient::Forcing SMCClient::prepareForcing(int index, double rpm, bool allowBelowMin) {
    checkFanIndex(index);
    Forcing forcing;
    forcing.index = index;

    const double safeMin = safeMinimum(readDouble(fanKey(index, "Mn")).value_or(kFallbackMinRPM));
    const double safeMax = safeMaximum(readDouble(fanKey(index, "Mx")).value_or(kFallbackMaxRPM), safeMin);
    const double lower = allowBelowMin ? 0 : safeMin;
    const double upper = safeMax;
    double value = std::isfinite(rpm) ? rpm : lower;
    value = std::min(upper, std::max(lower, value));
    forcing.target = std::round(value);

    // The target key must take a speed before anything is written, so a
    // refusal leaves the fan as it was. Its key info says so: a value that
    // cannot be read does not keep a fan from being forced.
    forcing.targetKey = fanKey(index, "Tg");
    forcing.format = SMCValueFormat::fromFourCC(keyType(forcing.targetKey));
    // Only these two encodings carry a speed; anything else would be written
    // as a cut-off float.
    if (forcing.format != SMCValueFormat::Kind::fpe2 && forcing.format != SMCValueFormat::Kind::float32)
        throw SMCError::writeFailed(forcing.targetKey, -1, 0);
    forcing.modeKey = resolveModeKey(index);
    return forcing;
}

bool SMCClient::takeManualControl(const Forcing& forcing) {
    if (forcing.modeKey == kMaskKey) {
        // Written from a mask that was really read: a guessed 0 would hand
        // every other forced fan back to the system.
        writeMask(static_cast<uint16_t>(readMaskExactly() | (1u << forcing.index)));
        return true;
    }
    const double current = readDouble(forcing.modeKey).value_or(0);
    if (isModeValue(current) && std::trunc(current) == 1) return true;
    try {
        writeRaw(forcing.modeKey, {1});
        return true;
    } catch (const SMCError&) {
        if (!keyExists(kUnlockKey)) throw;
    }
    return continueUnlock(forcing);
}

bool SMCClient::continueUnlock(const Forcing& forcing) {
    if (!tryThermalUnlock(forcing.modeKey)) return false;
    writeRaw(forcing.modeKey, {1});
    return true;
}

double SMCClient::writeTarget(const Forcing& forcing) {
    writeRaw(forcing.targetKey, SMCCodec::encodeRPM(forcing.target, forcing.format));
    return forcing.target;
}

std::optional<double> SMCClient::forceFan(int index, double rpm, bool allowBelowMin) {
    Lock guard(lock_);
    const Forcing forcing = prepareForcing(index, rpm, allowBelowMin);
    if (!takeManualControl(forcing)) return std::nullopt;
    return writeTarget(forcing);
}

void SMCClient::raiseUnlock() {
    writeRaw(kUnlockKey, {1});
    ftstActivated_ = true;
    unlockWaitStart_ = clock_.now();
    unlockRefusal_.reset();
}

void SMCClient::lowerUnlock() {
    try {
        writeRaw(kUnlockKey, {0});
    } catch (const SMCError&) {
        // Best effort: the time-out is what gets reported.
    }
    ftstActivated_ = false;
    unlockWaitStart_.reset();
}

bool SMCClient::unlockTookEffect(const std::string& modeKey) {
    const std::optional<double> mode = readDouble(modeKey);
    if (mode && std::isfinite(*mode) && std::trunc(*mode) == 0) return true;
    if (!ensureConnection()) return false;
    const uint8_t one = 1;
    uint8_t result = 0;
    const int32_t rc = checked(csmc_write_key(conn_, SMCCodec::toFourCC(modeKey), &one, 1, &result));
    if (rc == 0) return true;
    // A key that reads as the system's waits for the unlock; one that refuses
    // otherwise (it cannot be read either, say) has its own reason.
    const bool systemLocked = mode && isModeValue(*mode) && std::trunc(*mode) == 3;
    unlockRefusal_.reset();
    if (!systemLocked) unlockRefusal_ = SMCError::writeFailed(modeKey, rc, result);
    return false;
}

bool SMCClient::tryThermalUnlock(const std::string& modeKey) {
    if (!unlockWaitStart_) raiseUnlock();
    if (unlockTookEffect(modeKey)) {
        unlockWaitStart_.reset();
        return true;
    }
    // A connection opened anew meanwhile started the wait over: the next
    // attempt raises the unlock again.
    if (!unlockWaitStart_) return false;
    // Past the time-out the unlock stays raised: it may still take effect,
    // and setAllFansAuto lowers it.
    if (clock_.now() - *unlockWaitStart_ >= kUnlockWait) throw SMCError::unlockTimeout(unlockRefusal_);
    return false;
}

void SMCClient::endUnlockWait() {
    Lock guard(lock_);
    unlockWaitStart_.reset();
}

void SMCClient::setFanAuto(int index) {
    Lock guard(lock_);
    checkFanIndex(index);
    const std::string modeKey = resolveModeKey(index);
    if (modeKey == kMaskKey) writeMask(static_cast<uint16_t>(readMask() & ~(1u << index)));
    else writeRaw(modeKey, {0});
}

bool SMCClient::readForced(int index) {
    const std::string modeKey = resolveModeKey(index);
    if (modeKey == kMaskKey) return ((readMaskExactly() >> index) & 1u) != 0;
    const SMCRawValue raw = readRaw(modeKey);
    const std::optional<double> value = SMCCodec::decodeDouble(raw.type, raw.bytes);
    std::optional<FanMode> mode;
    if (value && isModeValue(*value)) mode = fanModeFromRaw(static_cast<long long>(std::trunc(*value)));
    if (!mode || *mode == FanMode::unknown) throw SMCError::readFailed(modeKey, -1, 0);
    return isManual(*mode);
}

FanRelease SMCClient::setAllFansAuto() {
    Lock guard(lock_);
    FanRelease outcome;
    int count = 0;
    try {
        const SMCRawValue raw = readRaw(kFanCountKey);
        count = std::min(fanCountFrom(SMCCodec::decodeDouble(raw.type, raw.bytes)), kMaxAddressableFans);
    } catch (const SMCError& error) {
        // A machine without the key has no fans; any other failure leaves
        // the fans uncounted, and so not known to be back.
        if (error.kind() != SMCError::Kind::keyNotFound) outcome.blocked = error;
        if (conn_ == 0) outcome.blocked = SMCError::openFailed();
    }
    if (outcome.blocked) return outcome;

    std::map<int, SMCError> failures;
    for (int i = 0; i < count; ++i) {
        try {
            setFanAuto(i);
        } catch (const SMCError& error) {
            // One stuck fan must not keep the others forced. A fan without
            // any mode key cannot have been forced.
            if (error.kind() != SMCError::Kind::keyNotFound) failures.emplace(i, error);
        }
    }
    for (int i = 0; i < count; ++i) {
        const auto failure = failures.find(i);
        const bool writeFailed = failure != failures.end();
        try {
            if (readForced(i))
                outcome.stuck.push_back({i, writeFailed ? std::optional(failure->second) : std::nullopt, false});
        } catch (const SMCError& unread) {
            // A fan whose write failed counts as back only when it reads so;
            // one that cannot be read is not known to be forced either.
            if (writeFailed) outcome.stuck.push_back({i, unread, true});
        }
    }
    // Whatever forcing waited for the unlock is over.
    unlockWaitStart_.reset();
    if (conn_ == 0) {
        outcome.blocked = SMCError::openFailed();
        return outcome;
    }
    // A fan still forced may need the unlock for its next attempt.
    if (outcome.stuck.empty() && ftstActivated_ && keyExists(kUnlockKey)) {
        try {
            writeRaw(kUnlockKey, {0});
        } catch (const SMCError&) {
        }
        ftstActivated_ = false;
    }
    return outcome;
}

void SMCClient::adoptRaisedUnlock() {
    Lock guard(lock_);
    const std::optional<double> unlock = readDouble(kUnlockKey);
    if (unlock && *unlock != 0) ftstActivated_ = true;
}

}  // namespace kelvane
