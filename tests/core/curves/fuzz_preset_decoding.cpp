// Feeds arbitrary bytes to the stored-presets decoder. Whatever decodes must
// write back and read back to the same value, and curves must evaluate within
// 0...1. A lone preset and a lone mode are tried too, so short inputs reach
// the inner decoders.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "curves/FanCurveEngine.hpp"
#include "curves/FanPreset.hpp"

namespace {

using kelvane::FanPreset;
using kelvane::PresetMode;

void checkCurve(const PresetMode& mode) {
    if (const auto* curve = mode.as<PresetMode::SensorCurve>()) {
        for (double t : {-1e308, 0.0, 55.5, 1e308}) {
            const double f = kelvane::FanCurveEngine::evaluateSpeedPercent(curve->points, t);
            if (!(f >= 0 && f <= 1)) std::abort();
        }
    }
}

template <class T>
bool decodes(const nlohmann::json& j, T& out) {
    try {
        out = j.get<T>();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

template <class T>
void checkRoundTrip(const T& value) {
    if (nlohmann::json::parse(nlohmann::json(value).dump()).get<T>() != value) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {
        return 0;
    }

    std::vector<FanPreset> presets;
    if (decodes(j, presets)) {
        checkRoundTrip(presets);
        for (const FanPreset& preset : presets) checkCurve(preset.mode);
    }
    FanPreset preset;
    if (decodes(j, preset)) checkRoundTrip(preset);
    PresetMode mode;
    if (decodes(j, mode)) {
        checkRoundTrip(mode);
        checkCurve(mode);
    }
    return 0;
}
