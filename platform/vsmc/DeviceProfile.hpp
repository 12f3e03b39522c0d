#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelvane::vsmc {

// What a key stands for in the device: most keys are live views of the
// thermal model, the rest hold plain bytes.
enum class KeyRole {
    plain,        // stored bytes
    temperature,  // ambient + (die - ambient) * scale + offset
    fanActual,
    fanMin,
    fanMax,
    fanTarget,
    fanMode,      // per-fan mode key
    forceMask,    // "FS! ": bit i forces fan i
    unlock,       // "Ftst"
    fanCount,     // "FNum"
    keyCount,     // "#KEY"
};

// Attribute bits reported by key info.
inline constexpr uint8_t kAttrReadable = 0x80;
inline constexpr uint8_t kAttrWritable = 0x40;

struct KeySpec {
    std::string name;
    std::string type;
    uint32_t size = 0;
    bool writable = false;
    KeyRole role = KeyRole::plain;
    int fan = -1;
    double scale = 0;
    double offset = 0;
    std::vector<uint8_t> bytes;  // initial value of a plain key
    uint8_t readFailure = 0;     // a key that fails every read from the start
};

struct HidServiceSpec {
    nlohmann::json product;  // a string, a number, or null for none
    bool hasEvent = true;
    std::optional<double> fixedCelsius;  // else follows the model
    double scale = 1.0;
    double offset = 0;
    int usagePage = 0xFF00;
    int usage = 5;
};

// How the fans' mode keys are guarded.
enum class ModeLock {
    none,       // mode keys take writes at any time
    thermal,    // mode keys refuse writes until "Ftst" = 1 has taken effect
    permanent,  // mode keys always refuse writes (no "Ftst" to lift it)
};

struct FanSpec {
    double minRPM;
    double maxRPM;
};

struct DeviceProfile {
    std::string name;
    std::string summary;
    std::vector<FanSpec> fans;
    ModeLock modeLock = ModeLock::none;
    bool forceMask = false;
    double passiveConductance = 0.3;  // W/K through the case with no airflow
    std::vector<KeySpec> keys;
    std::vector<HidServiceSpec> hid;
};

std::optional<DeviceProfile> makeProfile(std::string_view name);

struct ProfileInfo {
    std::string name;
    std::string summary;
};
std::vector<ProfileInfo> profileList();

}  // namespace kelvane::vsmc
