// Feeds arbitrary bytes to the stored-presets decoder. Whatever decodes must
// write back and read back to the same presets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "curves/FanCurveEngine.hpp"
#include "curves/FanPreset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kelvane::FanPreset;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<FanPreset> presets;
    try {
        presets = nlohmann::json::parse(text).get<std::vector<FanPreset>>();
    } catch (const nlohmann::json::exception&) {
        return 0;
    }
    const std::string stored = nlohmann::json(presets).dump();
    if (nlohmann::json::parse(stored).get<std::vector<FanPreset>>() != presets) std::abort();

    for (const FanPreset& preset : presets) {
        if (const auto* curve = preset.mode.as<kelvane::PresetMode::SensorCurve>()) {
            for (double t : {-1e308, 0.0, 55.5, 1e308}) {
                const double f = kelvane::FanCurveEngine::evaluateSpeedPercent(curve->points, t);
                if (!(f >= 0 && f <= 1)) std::abort();
            }
        }
    }
    return 0;
}
