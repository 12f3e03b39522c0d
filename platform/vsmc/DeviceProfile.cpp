/*
 * Builds the simulated devices that can be chosen by name. Each factory sets its fans and lock
 * rules, then fills the key list and the HID services through shared builders, always adding the
 * fan keys first and the common keys last. makeProfile returns a fresh profile on each call, and
 * profileList builds every profile only to read its summary.
 */
#include "DeviceProfile.hpp"

#include <cmath>
#include <limits>

#include "SmcValue.hpp"

namespace kelvane::vsmc {

namespace {

// These are values for fixed keys that must read as not-a-number or infinite instead of following
// the model.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// typeSize(type) runs before type is moved from, so the size matches the type string; fan stays -1
// for keys that are not tied to a fan.
KeySpec live(std::string name, std::string type, KeyRole role, int fan = -1, bool writable = false) {
    KeySpec key;
    key.name = std::move(name);
    key.size = typeSize(type);
    key.type = std::move(type);
    key.role = role;
    key.fan = fan;
    key.writable = writable;
    return key;
}

// By the formula on KeyRole, a scale of 0.5 and an offset of 1, with ambient at 25 and die at 65,
// read 25 + 40 × 0.5 + 1 = 46.
KeySpec temperature(std::string name, std::string type, double scale, double offset) {
    KeySpec key = live(std::move(name), std::move(type), KeyRole::temperature);
    key.scale = scale;
    key.offset = offset;
    return key;
}

// A key that always reads the same value.
KeySpec fixed(std::string name, std::string type, double value) {
    // The result of encodeValue is dereferenced without a check, so the type must be one it
    // encodes; every fixed key in this file uses "flt ".
    KeySpec key = live(std::move(name), std::move(type), KeyRole::plain);
    key.bytes = *encodeValue(key.type, value);
    return key;
}

// Fan keys are numbered by their position in profile.fans: two fans with the suffix "Md" give ten
// keys, F0Ac through F1Md, and then FNum; with no fans only FNum is added.
void addFanKeys(DeviceProfile& profile, const std::string& speedType, const std::string& modeSuffix) {
    for (size_t i = 0; i < profile.fans.size(); ++i) {
        int fan = static_cast<int>(i);
        std::string prefix = "F" + std::to_string(i);
        profile.keys.push_back(live(prefix + "Ac", speedType, KeyRole::fanActual, fan));
        profile.keys.push_back(live(prefix + "Mn", speedType, KeyRole::fanMin, fan));
        profile.keys.push_back(live(prefix + "Mx", speedType, KeyRole::fanMax, fan));
        profile.keys.push_back(live(prefix + "Tg", speedType, KeyRole::fanTarget, fan, true));
        // An empty suffix means no mode key at all, as in the mask-forced and fanless profiles;
        // mode keys are always one-byte "ui8 ".
        if (!modeSuffix.empty()) profile.keys.push_back(live(prefix + modeSuffix, "ui8 ", KeyRole::fanMode, fan, true));
    }
    profile.keys.push_back(live("FNum", "ui8 ", KeyRole::fanCount));
}

// One sensor of every bucket, for the profiles that are not about sensors.
void addBasicTemperatures(DeviceProfile& profile, const std::string& type) {
    const struct {
        const char* name;
        double scale;
        double offset;
    } sensors[] = {
        {"TC0P", 1.0, 0.0}, {"Tp01", 1.0, 1.0}, {"Tp05", 1.0, 2.0},  {"Tg05", 0.85, 0.0}, {"TG0P", 0.85, 0.5},
        {"TPCD", 0.95, 0.0}, {"Tm02", 0.75, 0.0}, {"TH0a", 0.55, 0.0}, {"TB0T", 0.3, 0.0},  {"TW0P", 0.45, 0.0},
        {"TA0P", 0.35, 0.0}, {"Ts0P", 0.35, 1.0}, {"TVD0", 0.5, 0.0},
    };
    for (const auto& s : sensors) profile.keys.push_back(temperature(s.name, type, s.scale, s.offset));
}

// product stays JSON so that a service can carry a string, a number or null; the usage page, usage
// and event keep their defaults.
HidServiceSpec hid(nlohmann::json product, double scale, double offset) {
    HidServiceSpec service;
    service.product = std::move(product);
    service.scale = scale;
    service.offset = offset;
    return service;
}

void addBasicHid(DeviceProfile& profile) {
    profile.hid.push_back(hid("PMU tdie1", 0.95, 0.0));
    profile.hid.push_back(hid("PMU tdev1", 1.0, 0.5));
    profile.hid.push_back(hid("NAND CH0 temp", 0.55, 0.0));
    profile.hid.push_back(hid("gas gauge battery", 0.3, 0.0));
}

// Every factory calls this last, so #KEY always ends the key list; Ftst is added only where a
// profile offers the unlock.
void addCommonKeys(DeviceProfile& profile, bool withUnlock) {
    if (withUnlock) profile.keys.push_back(live("Ftst", "ui8 ", KeyRole::unlock, -1, true));
    profile.keys.push_back(live("#KEY", "ui32", KeyRole::keyCount));
}

// The sensor-rich machine: every temperature family the reader discovers,
// every bucket rule, and the keys and services it must pass over.
void addRichTemperatures(DeviceProfile& profile) {
    auto& keys = profile.keys;
    // Twelve "Tp" keys: one fails to read and eleven are plausible, so the
    // cap of ten leaves out the last one (which is also the hottest).
    const double tpOffsets[] = {1.0, 2.0, 0.5, 0.0, 1.5, 3.0, -0.5, 2.5, 0.8, 1.2, 2.2, 6.0};
    const char* tpNames[] = {"Tp01", "Tp05", "Tp09", "Tp0D", "Tp0H", "Tp0L",
                             "Tp0P", "Tp0T", "Tp0X", "Tp0b", "Tp0f", "Tp0j"};
    // Names and offsets are paired by index, so the largest offset, 6.0, belongs to the last name,
    // Tp0j.
    for (size_t i = 0; i < 12; ++i) {
        KeySpec key = temperature(tpNames[i], "flt ", 1.0, tpOffsets[i]);
        // Setting readFailure makes every read of this key fail from the start.
        if (std::string(tpNames[i]) == "Tp0D") key.readFailure = 0x85;
        keys.push_back(key);
    }
    // "TC": the five CPU keys, two more that only the peak reading counts,
    // and the two power-bucket keys.
    keys.push_back(temperature("TC0C", "flt ", 1.0, 1.0));
    keys.push_back(temperature("TC0D", "flt ", 1.0, 0.5));
    keys.push_back(temperature("TC0E", "flt ", 1.0, 1.5));
    keys.push_back(temperature("TC0F", "flt ", 1.0, 2.0));
    keys.push_back(temperature("TC0P", "flt ", 1.0, 0.0));
    keys.push_back(temperature("TC1C", "flt ", 1.0, 2.5));
    keys.push_back(temperature("TC2C", "flt ", 1.0, 3.5));
    keys.push_back(temperature("TCHP", "flt ", 0.5, 0.0));
    keys.push_back(temperature("TCMb", "flt ", 0.45, 0.0));
    // GPU: "Tg" keys, and "TG" keys of which only TG0P and TG0D count.
    keys.push_back(temperature("Tg05", "flt ", 0.85, 0.0));
    keys.push_back(temperature("Tg0D", "flt ", 0.85, 1.0));
    keys.push_back(temperature("Tg0L", "flt ", 0.85, 2.0));
    keys.push_back(fixed("Tg1F", "flt ", 0.0));
    keys.push_back(temperature("TG0D", "flt ", 0.85, 0.5));
    keys.push_back(temperature("TG0P", "flt ", 0.85, -0.5));
    keys.push_back(temperature("TG1D", "flt ", 0.85, 1.5));
    // SoC.
    keys.push_back(temperature("TPCD", "flt ", 0.95, 0.0));
    keys.push_back(temperature("Te05", "flt ", 0.95, 1.0));
    // Memory: "Tm", and "TM" of which only TM0P counts.
    keys.push_back(temperature("Tm02", "flt ", 0.75, 0.0));
    // Tm1P reads infinity and TB2T below reads NaN, so each family has a reading that is not a
    // usable temperature.
    keys.push_back(fixed("Tm1P", "flt ", kInf));
    keys.push_back(temperature("TM0P", "flt ", 0.75, 1.0));
    keys.push_back(temperature("TM1P", "flt ", 0.75, 2.0));
    // Storage, with one key of a type the reader has no codec for.
    keys.push_back(temperature("TH0a", "flt ", 0.55, 0.0));
    keys.push_back(temperature("TH0b", "flt ", 0.55, 1.0));
    // live would size this key through typeSize of "ioft", so the size and the eight stored bytes
    // are set here directly.
    KeySpec unknownType = live("TH1a", "ioft", KeyRole::plain);
    unknownType.size = 8;
    unknownType.bytes = {0, 0, 0, 0, 0x2D, 0, 0, 0};
    keys.push_back(unknownType);
    // Battery (sp78), wireless (ui8), enclosure, power.
    keys.push_back(temperature("TB0T", "sp78", 0.3, 0.0));
    keys.push_back(temperature("TB1T", "sp78", 0.3, 0.5));
    keys.push_back(fixed("TB2T", "flt ", kNaN));
    keys.push_back(temperature("TW0P", "ui8 ", 0.45, 0.0));
    keys.push_back(temperature("TA0P", "flt ", 0.35, 0.0));
    // TA1P at 10 and Ts1P at 125 are fixed, so they stay put while the model heats or cools.
    keys.push_back(fixed("TA1P", "flt ", 10.0));
    keys.push_back(temperature("Ts0P", "flt ", 0.35, 1.0));
    keys.push_back(fixed("Ts1P", "flt ", 125.0));
    keys.push_back(temperature("TVD0", "flt ", 0.5, 0.0));
    keys.push_back(temperature("TVA0", "flt ", 0.5, 1.0));
    // A family the reader never looks at.
    keys.push_back(temperature("TJUN", "flt ", 1.0, 1.0));

    // The services come to thirteen: seven ordinary ones, then one each without an event, at a
    // fixed 10 °C, at a fixed NaN, with a numeric product, with no product, and with usage 6
    // instead of 5.
    profile.hid.push_back(hid("PMU tdie1", 0.95, 0.0));
    profile.hid.push_back(hid("PMU tdie2", 0.95, 1.0));
    profile.hid.push_back(hid("PMU tdev1", 1.0, 0.5));
    profile.hid.push_back(hid("PMU tdie cpu0", 0.95, 2.0));
    profile.hid.push_back(hid("NAND CH0 temp", 0.55, 0.0));
    profile.hid.push_back(hid("gas gauge battery", 0.3, 0.0));
    profile.hid.push_back(hid("PMU tcal", 0.5, 0.0));
    HidServiceSpec noEvent = hid("PMU tdev2", 1.0, 0.0);
    noEvent.hasEvent = false;
    profile.hid.push_back(noEvent);
    HidServiceSpec tooCold = hid("PMU tdev3", 1.0, 0.0);
    tooCold.fixedCelsius = 10.0;
    profile.hid.push_back(tooCold);
    HidServiceSpec notANumber = hid("PMU tdev4", 1.0, 0.0);
    notANumber.fixedCelsius = kNaN;
    profile.hid.push_back(notANumber);
    profile.hid.push_back(hid(42, 0.9, 0.0));
    profile.hid.push_back(hid(nullptr, 0.9, 0.0));
    HidServiceSpec otherUsage = hid("PMU tdev5", 1.0, 0.0);
    otherUsage.usage = 6;
    profile.hid.push_back(otherUsage);
}

// The mode lock stays at none, so the writable mode keys take writes at once and the Ftst key
// added here changes nothing.
DeviceProfile modeKeys() {
    DeviceProfile p;
    p.name = "mode-keys";
    p.summary = "2 fans with writable per-fan mode keys F0Md/F1Md, flt speeds, Ftst present (no effect); "
                "every temperature family, implausible, unknown-type and failing keys, 13 HID services";
    p.fans = {{1200, 6000}, {1300, 6200}};
    addFanKeys(p, "flt ", "Md");
    addRichTemperatures(p);
    addCommonKeys(p, true);
    return p;
}

// Both fans share one range, and their mode keys use the lowercase suffix "md" under the thermal
// lock.
DeviceProfile ftstUnlock() {
    DeviceProfile p;
    p.name = "ftst-unlock";
    p.summary = "2 fans whose mode keys F0md/F1md refuse writes until the thermal unlock (Ftst=1) takes effect";
    p.fans = {{1200, 5800}, {1200, 5800}};
    p.modeLock = ModeLock::thermal;
    addFanKeys(p, "flt ", "md");
    addBasicTemperatures(p, "flt ");
    addBasicHid(p);
    addCommonKeys(p, true);
    return p;
}

// This profile has the same keys as ftst-unlock but no Ftst, and a permanent lock, so no sequence
// of writes ever opens the mode keys.
DeviceProfile lockedNoFtst() {
    DeviceProfile p;
    p.name = "locked-no-ftst";
    p.summary = "like ftst-unlock, without any Ftst key: the mode keys never take writes";
    p.fans = {{1200, 5800}, {1200, 5800}};
    p.modeLock = ModeLock::permanent;
    addFanKeys(p, "flt ", "md");
    addBasicTemperatures(p, "flt ");
    addBasicHid(p);
    addCommonKeys(p, false);
    return p;
}

// forceMask is set and the FS! key goes in after the fan keys, with no mode suffix; speeds use
// fpe2 and temperatures use sp78.
DeviceProfile forcedMask() {
    DeviceProfile p;
    p.name = "forced-mask";
    p.summary = "3 fans forced through the mask FS! (ui16), no mode keys, fpe2 speeds, sp78 temperatures";
    p.fans = {{1000, 5500}, {1000, 5500}, {1100, 6000}};
    p.forceMask = true;
    addFanKeys(p, "fpe2", "");
    p.keys.push_back(live("FS! ", "ui16", KeyRole::forceMask, -1, true));
    addBasicTemperatures(p, "sp78");
    addBasicHid(p);
    addCommonKeys(p, false);
    return p;
}

// fans stays empty, so addFanKeys adds only FNum; passive conductance is raised to 1.0 from the
// default of 0.3.
DeviceProfile fanless() {
    DeviceProfile p;
    p.name = "fanless";
    p.summary = "FNum 0, no fan keys: temperatures (SMC and HID) only";
    p.passiveConductance = 1.0;
    addFanKeys(p, "flt ", "");
    addBasicTemperatures(p, "flt ");
    addBasicHid(p);
    addCommonKeys(p, false);
    return p;
}

}  // namespace

// Each call builds a new profile; an unknown name, including one that differs only in case, yields
// nullopt.
std::optional<DeviceProfile> makeProfile(std::string_view name) {
    if (name == "mode-keys") return modeKeys();
    if (name == "ftst-unlock") return ftstUnlock();
    if (name == "locked-no-ftst") return lockedNoFtst();
    if (name == "forced-mask") return forcedMask();
    if (name == "fanless") return fanless();
    return std::nullopt;
}

// Each name here is passed to makeProfile and its result is dereferenced without a check, so every
// name must match one that makeProfile knows exactly.
std::vector<ProfileInfo> profileList() {
    std::vector<ProfileInfo> list;
    for (const char* name : {"mode-keys", "ftst-unlock", "locked-no-ftst", "forced-mask", "fanless"}) {
        list.push_back({name, makeProfile(name)->summary});
    }
    return list;
}

}  // namespace kelvane::vsmc
