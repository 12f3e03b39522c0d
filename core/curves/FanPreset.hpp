#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "curves/PresetMode.hpp"
#include "curves/Uuid.hpp"

namespace kelvane {

// A named way of running the fans. Built-in presets carry a built-in key and
// a fixed id; user presets have neither.
struct FanPreset {
    Uuid id;
    std::optional<std::string> builtInKey;
    std::string name;   // for built-in presets an English fallback; views show the localised name
    std::string symbol; // SF Symbols image name
    PresetMode mode;

    bool isBuiltIn() const { return builtInKey.has_value(); }

    static const Uuid& defaultAutoID();
    static const Uuid& defaultGentleID();
    static const Uuid& defaultCoolCurveID();
    static const Uuid& defaultPerformanceID();
    static const Uuid& defaultFullBlastID();

    // The five built-in presets, built anew on each call: automatic, gentle,
    // cool curve, performance, full blast. Curve points get new random ids.
    static std::vector<FanPreset> builtInPresets();

    bool operator==(const FanPreset&) const = default;
};

// "id", "builtInKey" (only when present), "name", "symbol", "mode".
void to_json(nlohmann::json& j, const FanPreset& preset);
// "id", "name", "symbol" and "mode" required; "builtInKey" may be missing or
// null; other keys are ignored. Throws nlohmann::json::exception.
void from_json(const nlohmann::json& j, FanPreset& preset);

}  // namespace kelvane
