#include "state/StoredPresets.hpp"

#include <nlohmann/json.hpp>

namespace kelvane {

namespace {

std::size_t utf8Characters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char byte : text) count += (byte & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

bool withinLimits(const FanPreset& preset) {
    if (utf8Characters(preset.name) > StoredPresets::kMaxNameCharacters) return false;
    const auto* curve = preset.mode.as<PresetMode::SensorCurve>();
    return !curve || curve->points.size() <= StoredPresets::kMaxCurvePoints;
}

}  // namespace

StoredPresets StoredPresets::decode(std::string_view bytes) {
    StoredPresets stored;
    nlohmann::ordered_json document;
    try {
        document = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception&) {
        stored.unreadable = true;
        return stored;
    }
    if (!document.is_array()) {
        stored.unreadable = true;
        return stored;
    }
    for (const auto& element : document) {
        std::string asStored = element.dump();
        FanPreset preset;
        try {
            preset = nlohmann::json::parse(asStored).get<FanPreset>();
        } catch (const nlohmann::json::exception&) {
            ++stored.unknownCount;
            stored.keptAsStored.push_back(std::move(asStored));
            continue;
        }
        if (!withinLimits(preset) || stored.presets.size() >= kMaxPresets) {
            ++stored.oversizedCount;
            stored.keptAsStored.push_back(std::move(asStored));
            continue;
        }
        stored.presets.push_back(std::move(preset));
    }
    return stored;
}

std::string StoredPresets::encode(const std::vector<FanPreset>& current) const {
    std::string encoded = nlohmann::json(current).dump();
    if (keptAsStored.empty()) return encoded;
    encoded.pop_back();  // the closing bracket
    for (const auto& kept : keptAsStored) {
        if (encoded.size() > 1) encoded.push_back(',');
        encoded += kept;
    }
    encoded.push_back(']');
    return encoded;
}

}  // namespace kelvane
