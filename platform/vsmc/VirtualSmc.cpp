/*
 * Emulates an SMC-style device, all under one mutex: a code-sorted key table built from a
 * DeviceProfile, a set of fans, a one-node die temperature model and a list of HID temperature
 * services. Binary requests arrive through handle and text commands through control; both take the
 * lock, apply any due unlock with refreshUnlockLocked, then act on the shared state, while tick
 * advances the model by one step. Most key reads are computed from the model at request time
 * unless a key has pinned bytes or an injected failure code. Every binary request is appended to a
 * bounded log that logJson filters.
 */
#include "VirtualSmc.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SmcValue.hpp"

namespace kelvane::vsmc {

namespace {

// SMC result codes the device answers with.
constexpr uint8_t kResultSuccess = 0x00;
constexpr uint8_t kResultBadCommand = 0x82;
constexpr uint8_t kResultNotFound = 0x84;
constexpr uint8_t kResultNotWritable = 0x86;
constexpr uint8_t kResultSizeMismatch = 0x87;

// Thermal model. One heat node (the die) at `dieCelsius`:
//   heat in  = kIdleWatts + kLoadWatts * load
//   heat out = (passive + kFanConductance * airflow) * (die - kAmbient)
// where airflow is the mean of actual / maximum over the fans.
constexpr double kAmbient = 25.0;
constexpr double kIdleWatts = 12.0;
constexpr double kLoadWatts = 50.0;
// With 8 J/K, a net 8 W raises the die by 1 °C per second of model time.
constexpr double kHeatCapacity = 8.0;  // J/K
constexpr double kFanConductance = 2.0;  // W/K at full airflow
// Each step can move a fan at most kRampRPMPerSecond * kTickSeconds toward its goal.
constexpr double kRampRPMPerSecond = 1000.0;
// The device's own fan controller: minimum speed up to kCurveLow, maximum
// from kCurveHigh, linear in between.
constexpr double kCurveLow = 50.0;
// At 67.5 °C the fraction is (67.5 - 50) / 35 = 0.5, so a 1200..6000 RPM fan targets 3600.
constexpr double kCurveHigh = 85.0;

// Once this many entries are held the oldest is dropped, so the lowest seq in the log can be above
// 1.
constexpr size_t kLogCapacity = 100000;
// Mode meaning the system holds the fan. Every fan starts in it when the profile has any mode
// lock, and a thermal unlock in mode-zero behaviour clears it to 0.
constexpr uint8_t kSystemLockedMode = 3;

// Cuts to four characters and pads with spaces, so user input such as "TC0" compares equal to the
// key "TC0 ".
std::string paddedKeyName(const std::string& text) {
    std::string name = text.substr(0, 4);
    while (name.size() < 4) name.push_back(' ');
    return name;
}

// Accepts the words nan, inf and -inf. Any other text must parse completely as a finite double, so
// "1e999", "12abc" and "" are rejected.
std::optional<double> parseNumber(const std::string& text) {
    if (text == "nan") return std::nan("");
    if (text == "inf") return HUGE_VAL;
    if (text == "-inf") return -HUGE_VAL;
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Base 0 lets strtoll read decimal, 0x hex or leading-zero octal, so "0x10" and "020" both give
// 16. Trailing text, overflow or a value outside [min, max] gives nullopt.
std::optional<long long> parseInteger(const std::string& text, long long min, long long max) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 0);
    if (end != text.c_str() + text.size() || errno == ERANGE || value < min || value > max) return std::nullopt;
    return value;
}

// JSON has no NaN or infinity, so these are sent as the same words parseNumber accepts.
nlohmann::json numberJson(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return value;
}

nlohmann::json failure(const std::string& message) { return {{"ok", false}, {"error", message}}; }

// Indexed by the integer value of UnlockBehaviour; any value other than 0 or 1 reports "never".
const char* behaviourName(int behaviour) {
    switch (behaviour) {
        case 0: return "mode-zero";
        case 1: return "accept";
        default: return "never";
    }
}

}  // namespace

// Builds all state from the profile through resetLocked, the same routine the reset command uses.
VirtualSmc::VirtualSmc(DeviceProfile profile) : profile_(std::move(profile)) {
    std::lock_guard<std::mutex> guard(mutex_);
    resetLocked();
}

// Rebuilds keys, fans, HID services, counters and runtime settings from the profile. This discards
// pins, the log and any unlock; each key's read failure comes back from spec.readFailure.
void VirtualSmc::resetLocked() {
    keys_.clear();
    keyIndex_.clear();
    for (const auto& spec : profile_.keys) {
        Key key;
        key.spec = spec;
        key.code = fourCC(spec.name);
        key.bytes = spec.bytes;
        // Pads or cuts the profile's initial bytes to the declared size, zero-filling when they
        // are short.
        key.bytes.resize(spec.size);
        key.failRead = spec.readFailure;
        keys_.push_back(std::move(key));
    }
    // Keys are kept sorted by packed code, so KEY_AT_INDEX enumerates them in code order.
    // keyIndex_ maps each code to its position and must be rebuilt whenever keys_ is reordered;
    // with duplicate names the later position wins.
    std::sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.code < b.code; });
    for (size_t i = 0; i < keys_.size(); ++i) keyIndex_[keys_[i].code] = i;

    fans_.clear();
    // Fans start in mode 0 without a mode lock and in the system-locked mode otherwise, and each
    // starts at its minimum speed.
    int startMode = profile_.modeLock == ModeLock::none ? 0 : kSystemLockedMode;
    double airflow = 0;
    for (const auto& spec : profile_.fans) {
        fans_.push_back({spec.minRPM, spec.maxRPM, spec.minRPM, spec.minRPM, startMode});
        airflow += spec.minRPM / spec.maxRPM;
    }
    if (!fans_.empty()) airflow /= static_cast<double>(fans_.size());
    // Start at the idle equilibrium with the fans at their minimum.
    dieCelsius_ = kAmbient + kIdleWatts / (profile_.passiveConductance + kFanConductance * airflow);

    hid_.clear();
    nextHidId_ = 1;
    // HID ids start at 1 and keep counting, so a service added later never reuses a removed id
    // until reset.
    for (const auto& spec : profile_.hid) hid_.push_back({nextHidId_++, spec, std::nullopt});

    load_ = 0;
    ticks_ = 0;
    mask_ = 0;
    ftst_ = 0;
    unlocked_ = false;
    // Settings changed by control commands return to their defaults: mode-zero unlocking after 0.5
    // s.
    unlockBehaviour_ = UnlockBehaviour::modeZero;
    unlockDelaySeconds_ = 0.5;
    log_.clear();
    nextSeq_ = 1;
}

// On force-mask profiles, bit i of the mask forces fan i, and fans past index 31 cannot be forced.
// Otherwise mode 1 or 2 makes the fan follow its written target instead of the device's curve.
bool VirtualSmc::fanForced(size_t index) const {
    if (profile_.forceMask) return index < 32 && ((mask_ >> index) & 1U) != 0;
    return fans_[index].mode == 1 || fans_[index].mode == 2;
}

// Rounded to whole RPM. The clamped fraction gives the minimum below 50 °C and the maximum above
// 85 °C.
double VirtualSmc::controllerTarget(const Fan& fan) const {
    double fraction = std::clamp((dieCelsius_ - kCurveLow) / (kCurveHigh - kCurveLow), 0.0, 1.0);
    return std::round(fan.minRPM + fraction * (fan.maxRPM - fan.minRPM));
}

// Maps the die temperature onto a sensor: scale stretches the rise above ambient and offset shifts
// it. For example, die 45, scale 0.5 and offset 2 give 25 + 10 + 2 = 37.
double VirtualSmc::modelTemperature(double scale, double offset) const {
    return kAmbient + (dieCelsius_ - kAmbient) * scale + offset;
}

// The pending unlock is applied before stepping, so any fan-mode change it makes already counts in
// this step.
void VirtualSmc::tick() {
    std::lock_guard<std::mutex> guard(mutex_);
    refreshUnlockLocked(Clock::now());
    stepLocked();
}

// One explicit Euler step of dt = kTickSeconds. The die moves by net watts divided by heat
// capacity, using airflow from the fan speeds before this step's ramp.
void VirtualSmc::stepLocked() {
    const double dt = kTickSeconds;
    double airflow = 0;
    // Fans with a maximum of 0 or less add no airflow but still count in the mean.
    for (const auto& fan : fans_) airflow += fan.maxRPM > 0 ? fan.actualRPM / fan.maxRPM : 0;
    if (!fans_.empty()) airflow /= static_cast<double>(fans_.size());
    double conductance = profile_.passiveConductance + kFanConductance * airflow;
    double heat = kIdleWatts + kLoadWatts * load_;
    // For example, die 40, load 0 and conductance 1.4 give a net 12 - 1.4 * 15 = -9 W, so the die
    // cools by dt * 9 / 8 °C.
    dieCelsius_ += dt * (heat - conductance * (dieCelsius_ - kAmbient)) / kHeatCapacity;

    for (size_t i = 0; i < fans_.size(); ++i) {
        Fan& fan = fans_[i];
        // Unforced fans take the curve's target. Forced fans keep whatever target was written; it
        // is clamped to 0..max only as the ramp goal, so targetRPM itself can stay above max.
        if (!fanForced(i)) fan.targetRPM = controllerTarget(fan);
        double goal = std::clamp(fan.targetRPM, 0.0, fan.maxRPM);
        double step = kRampRPMPerSecond * dt;
        // Moves at most one step toward the goal without overshooting it.
        if (fan.actualRPM < goal) fan.actualRPM = std::min(goal, fan.actualRPM + step);
        else fan.actualRPM = std::max(goal, fan.actualRPM - step);
    }
    ++ticks_;
}

// Completes a thermal unlock once the unlock value has been non-zero for unlockDelaySeconds.
// Because this is polled on every tick, binary request and control command, the unlock lands at
// the first of these after the delay. "accept" only marks the device unlocked; "mode-zero" also
// moves system-locked fans to mode 0.
void VirtualSmc::refreshUnlockLocked(Clock::time_point now) {
    if (profile_.modeLock != ModeLock::thermal || ftst_ == 0 || unlocked_) return;
    if (unlockBehaviour_ == UnlockBehaviour::never) return;
    if (std::chrono::duration<double>(now - ftstRaisedAt_).count() < unlockDelaySeconds_) return;
    unlocked_ = true;
    if (unlockBehaviour_ == UnlockBehaviour::modeZero) {
        for (auto& fan : fans_) {
            if (fan.mode == kSystemLockedMode) fan.mode = 0;
        }
    }
}

// Computes a key's bytes by role from current state; plain keys return their stored bytes. A type
// without a codec yields spec.size zero bytes. Fan roles index fans_ by spec.fan, so the profile
// must give those keys a fan index.
std::vector<uint8_t> VirtualSmc::liveBytes(const Key& key) const {
    const std::string& type = key.spec.type;
    auto encoded = [&](double value) {
        auto bytes = encodeValue(type, value);
        return bytes ? *bytes : std::vector<uint8_t>(key.spec.size, 0);
    };
    const Fan* fan = key.spec.fan >= 0 ? &fans_[static_cast<size_t>(key.spec.fan)] : nullptr;
    switch (key.spec.role) {
        case KeyRole::plain: return key.bytes;
        case KeyRole::temperature: return encoded(modelTemperature(key.spec.scale, key.spec.offset));
        case KeyRole::fanActual: return encoded(fan->actualRPM);
        case KeyRole::fanMin: return encoded(fan->minRPM);
        case KeyRole::fanMax: return encoded(fan->maxRPM);
        case KeyRole::fanTarget: return encoded(fan->targetRPM);
        case KeyRole::fanMode: return encoded(fan->mode);
        case KeyRole::forceMask: return encoded(mask_);
        case KeyRole::unlock: return encoded(ftst_);
        case KeyRole::fanCount: return encoded(static_cast<double>(fans_.size()));
        case KeyRole::keyCount: return encoded(static_cast<double>(keys_.size()));
    }
    return key.bytes;
}

// A pin overrides the live value. The result is always exactly spec.size bytes, zero-padded or
// cut.
std::vector<uint8_t> VirtualSmc::readBytes(const Key& key) const {
    std::vector<uint8_t> bytes = key.pin ? *key.pin : liveBytes(key);
    bytes.resize(key.spec.size);
    return bytes;
}

// Applies a write by role, treating undecodable or non-finite values as 0. Role keys change model
// state instead of key.bytes, so a later read reports the model rather than the written bytes;
// only roles without a case store the raw bytes.
uint8_t VirtualSmc::writeLocked(Key& key, const std::vector<uint8_t>& bytes, Clock::time_point now) {
    if (!key.spec.writable) return kResultNotWritable;
    auto value = decodeValue(key.spec.type, bytes);
    double number = value && std::isfinite(*value) ? *value : 0.0;
    // Mode, mask and unlock keys are small integers; never cast a wild value.
    int small = static_cast<int>(std::clamp(number, 0.0, 65535.0));
    switch (key.spec.role) {
        case KeyRole::fanTarget:
            // Negative targets become 0. There is no upper clamp here; stepLocked caps only the
            // ramp goal at max.
            fans_[static_cast<size_t>(key.spec.fan)].targetRPM = std::max(0.0, number);
            break;
        case KeyRole::fanMode: {
            // With a permanent lock, mode writes always fail. With a thermal lock they are refused
            // until refreshUnlockLocked has set unlocked_.
            bool writable = profile_.modeLock == ModeLock::none ||
                            (profile_.modeLock == ModeLock::thermal && unlocked_);
            if (!writable) return kResultNotWritable;
            fans_[static_cast<size_t>(key.spec.fan)].mode = small;
            break;
        }
        case KeyRole::forceMask: mask_ = static_cast<uint32_t>(small); break;
        case KeyRole::unlock: {
            int old = ftst_;
            ftst_ = small;
            if (profile_.modeLock == ModeLock::thermal) {
                // Only a zero-to-non-zero change starts the delay clock; writing a different
                // non-zero value keeps the original start time.
                if (ftst_ != 0 && old == 0) {
                    ftstRaisedAt_ = now;
                    unlocked_ = false;
                } else if (ftst_ == 0) {
                    // Lowering the unlock hands every fan back to the system.
                    unlocked_ = false;
                    // Every fan is set to the system mode, including fans that were never
                    // released.
                    for (auto& fan : fans_) fan.mode = kSystemLockedMode;
                }
            }
            break;
        }
        default: key.bytes = bytes; break;
    }
    return kResultSuccess;
}

VirtualSmc::Key* VirtualSmc::findKey(const std::string& name) {
    // Accepts one to four characters and pads them, so "TC0" finds "TC0 ". Longer names are
    // rejected rather than cut.
    if (name.empty() || name.size() > 4) return nullptr;
    auto it = keyIndex_.find(fourCC(paddedKeyName(name)));
    return it == keyIndex_.end() ? nullptr : &keys_[it->second];
}

// Answers one binary request under the lock. The reply echoes key and command, and its other
// fields stay zero unless set. Every request is logged with its result, including failures and
// unknown commands. When mayWrite is false, writes get not-writable without touching the key.
csmc_command VirtualSmc::handle(const csmc_command& request, uid_t uid, bool mayWrite) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto now = Clock::now();
    refreshUnlockLocked(now);

    csmc_command reply;
    std::memset(&reply, 0, sizeof reply);
    reply.key = request.key;
    reply.command = request.command;

    LogEntry entry;
    entry.uid = uid;
    entry.command = request.command;
    entry.dataSize = request.data_size;
    entry.key = fourCCText(request.key);

    // The raw request code is looked up directly, so the caller's key must already be
    // space-padded.
    auto found = keyIndex_.find(request.key);
    Key* key = found == keyIndex_.end() ? nullptr : &keys_[found->second];
    switch (request.command) {
        case CSMC_CMD_KEY_INFO:
            // Injected failure codes are checked after existence but before the size check, so a
            // failing key reports its injected code even for a wrongly sized request.
            if (key == nullptr) reply.result = kResultNotFound;
            else if (key->failInfo != 0) reply.result = key->failInfo;
            else {
                reply.data_size = key->spec.size;
                reply.data_type = fourCC(key->spec.type);
                reply.attributes = static_cast<uint8_t>(kAttrReadable | (key->spec.writable ? kAttrWritable : 0));
            }
            break;
        case CSMC_CMD_READ_KEY:
            if (key == nullptr) reply.result = kResultNotFound;
            else if (key->failRead != 0) reply.result = key->failRead;
            else if (request.data_size != key->spec.size) reply.result = kResultSizeMismatch;
            else {
                auto bytes = readBytes(*key);
                // At most CSMC_MAX_BYTES are copied into the reply and the log, while data_size
                // reports the key's declared size.
                size_t count = std::min<size_t>(bytes.size(), CSMC_MAX_BYTES);
                if (count > 0) std::memcpy(reply.bytes, bytes.data(), count);
                reply.data_size = key->spec.size;
                entry.bytes = toHex(reply.bytes, count);
            }
            break;
        case CSMC_CMD_WRITE_KEY: {
            // The request bytes are logged even when the write is refused, and data_size is capped
            // at CSMC_MAX_BYTES before copying.
            size_t count = std::min<size_t>(request.data_size, CSMC_MAX_BYTES);
            entry.bytes = toHex(request.bytes, count);
            if (key == nullptr) reply.result = kResultNotFound;
            else if (!mayWrite) reply.result = kResultNotWritable;
            else if (key->failWrite != 0) reply.result = key->failWrite;
            else if (request.data_size != key->spec.size) reply.result = kResultSizeMismatch;
            else reply.result = writeLocked(*key, std::vector<uint8_t>(request.bytes, request.bytes + count), now);
            break;
        }
        // data32 is a position in the code-sorted table. The logged key is the name at that
        // position, or empty when the position is out of range.
        case CSMC_CMD_KEY_AT_INDEX:
            entry.index = request.data32;
            entry.key.clear();
            if (request.data32 >= keys_.size()) reply.result = kResultNotFound;
            else {
                reply.key = keys_[request.data32].code;
                entry.key = keys_[request.data32].spec.name;
            }
            break;
        default: reply.result = kResultBadCommand; break;
    }

    entry.result = reply.result;
    entry.seq = nextSeq_++;
    // Drops the oldest entry at capacity. seq keeps increasing across drops and log-clear, so
    // clients can poll with since.
    if (log_.size() >= kLogCapacity) log_.pop_front();
    log_.push_back(std::move(entry));
    return reply;
}

// A pin replaces the profile's reading entirely, and a pin without an event reports no reading.
// Otherwise a fixed temperature takes precedence over the model.
std::optional<VirtualSmc::HidReading> VirtualSmc::hidReading(const HidService& service) const {
    if (service.pin) {
        if (!service.pin->hasEvent) return std::nullopt;
        return service.pin;
    }
    if (!service.spec.hasEvent) return std::nullopt;
    if (service.spec.fixedCelsius) return HidReading{true, *service.spec.fixedCelsius};
    return HidReading{true, modelTemperature(service.spec.scale, service.spec.offset)};
}

nlohmann::json VirtualSmc::unlockJson() const {
    return {{"behaviour", behaviourName(static_cast<int>(unlockBehaviour_))},
            {"delay", unlockDelaySeconds_},
            {"unlocked", unlocked_},
            {"lock", profile_.modeLock == ModeLock::none      ? "none"
                     : profile_.modeLock == ModeLock::thermal ? "thermal"
                                                              : "permanent"}};
}

// Each fan's mode key is the name of its fanMode key if the profile has one, else "FS! " on
// force-mask profiles, else empty. Temperatures come from readBytes, so pinned values appear as
// pinned.
nlohmann::json VirtualSmc::statusJson() const {
    nlohmann::json fans = nlohmann::json::array();
    for (size_t i = 0; i < fans_.size(); ++i) {
        const Fan& fan = fans_[i];
        std::string modeKey = profile_.forceMask ? "FS! " : "";
        for (const auto& key : keys_) {
            if (key.spec.role == KeyRole::fanMode && key.spec.fan == static_cast<int>(i)) modeKey = key.spec.name;
        }
        fans.push_back({{"index", i},
                        {"actual", fan.actualRPM},
                        {"min", fan.minRPM},
                        {"max", fan.maxRPM},
                        {"target", fan.targetRPM},
                        {"mode", fan.mode},
                        {"modeKey", modeKey},
                        {"forced", fanForced(i)}});
    }
    nlohmann::json temperatures = nlohmann::json::object();
    for (const auto& key : keys_) {
        if (key.spec.role != KeyRole::temperature) continue;
        auto value = decodeValue(key.spec.type, readBytes(key));
        temperatures[key.spec.name] = value ? numberJson(*value) : nlohmann::json(nullptr);
    }
    nlohmann::json status = {{"ok", true},
                             {"profile", profile_.name},
                             {"load", load_},
                             {"ambient", kAmbient},
                             {"die", dieCelsius_},
                             {"ticks", ticks_},
                             {"fans", fans},
                             {"temperatures", temperatures},
                             {"unlock", unlockJson()},
                             {"keys", keys_.size()},
                             {"hid", hid_.size()}};
    if (profile_.forceMask) status["mask"] = mask_;
    // The unlock value is reported only when the profile defines a key named Ftst.
    if (keyIndex_.count(fourCC("Ftst")) != 0) status["ftst"] = ftst_;
    return status;
}

// Lists keys in code order whose name starts with prefix; an empty prefix lists all keys. "fail"
// appears only when at least one injected code is set.
nlohmann::json VirtualSmc::keysJson(const std::string& prefix) const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& key : keys_) {
        if (!key.spec.name.starts_with(prefix)) continue;
        auto bytes = readBytes(key);
        auto value = decodeValue(key.spec.type, bytes);
        nlohmann::json item = {{"key", key.spec.name},
                               {"type", key.spec.type},
                               {"size", key.spec.size},
                               {"writable", key.spec.writable},
                               {"bytes", toHex(bytes.data(), std::min<size_t>(bytes.size(), CSMC_MAX_BYTES))},
                               {"value", value ? numberJson(*value) : nlohmann::json(nullptr)},
                               {"pinned", key.pin.has_value()}};
        nlohmann::json fail = nlohmann::json::object();
        if (key.failInfo != 0) fail["info"] = key.failInfo;
        if (key.failRead != 0) fail["read"] = key.failRead;
        if (key.failWrite != 0) fail["write"] = key.failWrite;
        if (!fail.empty()) item["fail"] = fail;
        list.push_back(item);
    }
    return {{"ok", true}, {"keys", list}};
}

nlohmann::json VirtualSmc::hidJson() const {
    nlohmann::json services = nlohmann::json::array();
    for (const auto& service : hid_) {
        nlohmann::json item = {{"id", service.id},
                               {"usagePage", service.spec.usagePage},
                               {"usage", service.spec.usage},
                               {"pinned", service.pin.has_value()}};
        if (!service.spec.product.is_null()) item["product"] = service.spec.product;
        auto reading = hidReading(service);
        item["celsius"] = reading ? numberJson(reading->celsius) : nlohmann::json(nullptr);
        services.push_back(item);
    }
    return {{"ok", true}, {"services", services}};
}

// Parses every filter before matching, so one bad filter fails the whole query, and a repeated
// filter name keeps its last value. Filters combine with AND: key compares padded names and since
// is inclusive.
nlohmann::json VirtualSmc::logJson(const std::vector<std::string>& filters) const {
    std::optional<std::string> key;
    std::optional<long long> command, uid, since, limit;
    for (const auto& filter : filters) {
        auto eq = filter.find('=');
        if (eq == std::string::npos) return failure("log filter must be name=value: " + filter);
        std::string name = filter.substr(0, eq);
        std::string value = filter.substr(eq + 1);
        if (name == "key") key = paddedKeyName(value);
        else if (name == "command") command = parseInteger(value, 0, 255);
        else if (name == "uid") uid = parseInteger(value, 0, 4294967295LL);
        else if (name == "since") since = parseInteger(value, 0, INT64_MAX);
        else if (name == "limit") limit = parseInteger(value, 1, INT64_MAX);
        else return failure("unknown log filter: " + name);
        // parseInteger failures surface here, because the assignments above store nullopt instead
        // of failing.
        if ((name == "command" && !command) || (name == "uid" && !uid) || (name == "since" && !since) ||
            (name == "limit" && !limit)) {
            return failure("bad value in log filter: " + filter);
        }
    }
    std::vector<const LogEntry*> matches;
    for (const auto& entry : log_) {
        if (key && paddedKeyName(entry.key) != *key) continue;
        if (command && entry.command != *command) continue;
        if (uid && static_cast<long long>(entry.uid) != *uid) continue;
        if (since && static_cast<long long>(entry.seq) < *since) continue;
        matches.push_back(&entry);
    }
    size_t first = 0;
    // limit keeps the newest matches. With 10 matches and limit=3, matches 8 to 10 are returned,
    // oldest first.
    if (limit && matches.size() > static_cast<size_t>(*limit)) first = matches.size() - static_cast<size_t>(*limit);
    nlohmann::json entries = nlohmann::json::array();
    for (size_t i = first; i < matches.size(); ++i) {
        const LogEntry& e = *matches[i];
        nlohmann::json item = {{"seq", e.seq},         {"uid", e.uid},   {"command", e.command},
                               {"key", e.key},         {"result", e.result}, {"dataSize", e.dataSize},
                               {"bytes", e.bytes}};
        if (e.command == CSMC_CMD_KEY_AT_INDEX) item["index"] = e.index;
        entries.push_back(item);
    }
    // next is the seq the next request will get, so a caller can pass it as since on its following
    // poll.
    return {{"ok", true}, {"entries", entries}, {"next", nextSeq_}};
}

// The four read-only commands run for any caller; every other command needs mayChange. words must
// be non-empty before controlLocked is reached.
nlohmann::json VirtualSmc::control(const std::vector<std::string>& words, bool mayChange) {
    if (words.empty()) return failure("empty command");
    const std::string& name = words[0];
    bool readOnly = name == "status" || name == "keys" || name == "hid" || name == "log";
    if (!readOnly && !mayChange) return failure("permission denied: '" + name + "' needs root or the device's user");
    std::lock_guard<std::mutex> guard(mutex_);
    refreshUnlockLocked(Clock::now());
    return controlLocked(words);
}

nlohmann::json VirtualSmc::controlLocked(const std::vector<std::string>& words) {
    const std::string& name = words[0];
    const size_t argc = words.size() - 1;
    auto arg = [&](size_t i) -> const std::string& { return words[i + 1]; };
    auto usage = [&](const char* text) { return failure(std::string("usage: ") + text); };

    if (name == "status") return statusJson();
    if (name == "keys") return argc <= 1 ? keysJson(argc == 1 ? arg(0) : "") : usage("keys [PREFIX]");
    if (name == "hid") return hidJson();
    if (name == "log") return logJson(std::vector<std::string>(words.begin() + 1, words.end()));
    if (name == "log-clear") {
        log_.clear();
        return {{"ok", true}};
    }
    if (name == "reset") {
        resetLocked();
        return {{"ok", true}};
    }
    if (name == "load") {
        auto value = argc == 1 ? parseNumber(arg(0)) : std::nullopt;
        if (!value || !std::isfinite(*value) || *value < 0 || *value > 1) return usage("load 0..1");
        load_ = *value;
        return {{"ok", true}, {"load", load_}};
    }
    if (name == "tick") {
        // Runs steps directly without the unlock refresh that tick() performs before each step.
        auto count = argc == 0 ? std::optional<long long>(1) : argc == 1 ? parseInteger(arg(0), 1, 100000) : std::nullopt;
        if (!count) return usage("tick [1..100000]");
        for (long long i = 0; i < *count; ++i) stepLocked();
        return {{"ok", true}, {"ticks", ticks_}, {"die", dieCelsius_}};
    }
    // pin encodes a number with the key's codec; pin-hex takes raw bytes and zero-pads them to the
    // key size. A pin affects reads only: writes still go through writeLocked, but reads return
    // the pinned bytes until unpin.
    if (name == "pin" || name == "pin-hex") {
        if (argc != 2) return usage(name == "pin" ? "pin KEY NUMBER|nan|inf|-inf" : "pin-hex KEY HEXBYTES");
        Key* key = findKey(arg(0));
        if (key == nullptr) return failure("no such key: " + arg(0));
        std::optional<std::vector<uint8_t>> bytes;
        if (name == "pin") {
            auto value = parseNumber(arg(1));
            if (!value) return failure("not a number: " + arg(1));
            bytes = encodeValue(key->spec.type, *value);
            if (!bytes) return failure("type '" + key->spec.type + "' has no codec; use pin-hex");
        } else {
            bytes = fromHex(arg(1));
            if (!bytes || bytes->size() > key->spec.size || bytes->size() > CSMC_MAX_BYTES) {
                return failure("need at most " + std::to_string(key->spec.size) + " hex bytes");
            }
            bytes->resize(key->spec.size);
        }
        key->pin = *bytes;
        return {{"ok", true}, {"key", key->spec.name}, {"bytes", toHex(bytes->data(), bytes->size())}};
    }
    if (name == "unpin") {
        if (argc != 1) return usage("unpin KEY|all");
        if (arg(0) == "all") {
            for (auto& key : keys_) key.pin.reset();
            return {{"ok", true}};
        }
        Key* key = findKey(arg(0));
        if (key == nullptr) return failure("no such key: " + arg(0));
        key->pin.reset();
        return {{"ok", true}};
    }
    // Codes must be 1..255, since 0 means no failure; unfail is the way to clear them.
    if (name == "fail") {
        if (argc != 3) return usage("fail KEY info|read|write|all CODE");
        Key* key = findKey(arg(0));
        if (key == nullptr) return failure("no such key: " + arg(0));
        auto code = parseInteger(arg(2), 1, 255);
        if (!code) return failure("result code must be 1..255");
        auto value = static_cast<uint8_t>(*code);
        const std::string& op = arg(1);
        if (op != "info" && op != "read" && op != "write" && op != "all") return usage("fail KEY info|read|write|all CODE");
        if (op == "info" || op == "all") key->failInfo = value;
        if (op == "read" || op == "all") key->failRead = value;
        if (op == "write" || op == "all") key->failWrite = value;
        return {{"ok", true}};
    }
    if (name == "unfail") {
        if (argc != 1) return usage("unfail KEY|all");
        if (arg(0) == "all") {
            for (auto& key : keys_) key.failInfo = key.failRead = key.failWrite = 0;
            return {{"ok", true}};
        }
        Key* key = findKey(arg(0));
        if (key == nullptr) return failure("no such key: " + arg(0));
        key->failInfo = key->failRead = key->failWrite = 0;
        return {{"ok", true}};
    }
    // Changing behaviour or delay re-evaluates the unlock at once, so shortening the delay can
    // complete a pending unlock within this call.
    if (name == "unlock") {
        if (argc > 2) return usage("unlock [mode-zero|accept|never] [DELAY-SECONDS]");
        if (argc >= 1) {
            if (arg(0) == "mode-zero") unlockBehaviour_ = UnlockBehaviour::modeZero;
            else if (arg(0) == "accept") unlockBehaviour_ = UnlockBehaviour::accept;
            else if (arg(0) == "never") unlockBehaviour_ = UnlockBehaviour::never;
            else return usage("unlock [mode-zero|accept|never] [DELAY-SECONDS]");
        }
        if (argc == 2) {
            auto delay = parseNumber(arg(1));
            if (!delay || !std::isfinite(*delay) || *delay < 0 || *delay > 3600) return failure("delay must be 0..3600 s");
            unlockDelaySeconds_ = *delay;
        }
        refreshUnlockLocked(Clock::now());
        nlohmann::json reply = unlockJson();
        reply["ok"] = true;
        return reply;
    }
    // HID services are found by parsed id, starting from 1, not by position.
    auto findHid = [&](const std::string& text) -> HidService* {
        auto id = parseInteger(text, 1, INT32_MAX);
        if (!id) return nullptr;
        for (auto& service : hid_) {
            if (service.id == *id) return &service;
        }
        return nullptr;
    };
    if (name == "hid-pin") {
        if (argc != 2) return usage("hid-pin ID NUMBER|nan|inf|-inf|none");
        HidService* service = findHid(arg(0));
        if (service == nullptr) return failure("no such HID service: " + arg(0));
        if (arg(1) == "none") {
            // Pinning "none" makes the service report no reading at all, which differs from
            // pinning a value.
            service->pin = HidReading{false, 0};
        } else {
            auto value = parseNumber(arg(1));
            if (!value) return failure("not a number: " + arg(1));
            service->pin = HidReading{true, *value};
        }
        return {{"ok", true}};
    }
    if (name == "hid-unpin") {
        if (argc != 1) return usage("hid-unpin ID");
        HidService* service = findHid(arg(0));
        if (service == nullptr) return failure("no such HID service: " + arg(0));
        service->pin.reset();
        return {{"ok", true}};
    }
    // A new service gets only a product name and an optional pin; its other spec fields keep their
    // defaults.
    if (name == "hid-add") {
        if (argc < 1 || argc > 2) return usage("hid-add PRODUCT [NUMBER|nan|inf|-inf|none]");
        HidService service;
        service.id = nextHidId_++;
        service.spec.product = arg(0);
        if (argc == 2) {
            if (arg(1) == "none") {
                service.pin = HidReading{false, 0};
            } else {
                auto value = parseNumber(arg(1));
                if (!value) return failure("not a number: " + arg(1));
                service.pin = HidReading{true, *value};
            }
        }
        hid_.push_back(service);
        return {{"ok", true}, {"id", service.id}};
    }
    if (name == "hid-remove") {
        if (argc != 1) return usage("hid-remove ID");
        HidService* service = findHid(arg(0));
        if (service == nullptr) return failure("no such HID service: " + arg(0));
        // Turns the found pointer back into a position for erase. Later services shift down but
        // keep their ids.
        hid_.erase(hid_.begin() + (service - hid_.data()));
        return {{"ok", true}};
    }
    return failure("unknown command: " + name);
}

}  // namespace kelvane::vsmc
