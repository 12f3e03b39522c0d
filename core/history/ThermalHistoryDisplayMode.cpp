/*
 * Maps each display mode to its raw text and back, and codes a mode in JSON as that text. Parsing
 * compares the text with every entry of kAllThermalHistoryDisplayModes in turn.
 */
#include "history/ThermalHistoryDisplayMode.hpp"

#include <nlohmann/json.hpp>

namespace kelvane {

std::string_view rawValue(ThermalHistoryDisplayMode mode) {
    switch (mode) {
        case ThermalHistoryDisplayMode::wave: return "wave";
        case ThermalHistoryDisplayMode::probe: return "probe";
    }
    // Reached only for a value outside the enum; it falls back to "wave".
    return "wave";
}

std::optional<ThermalHistoryDisplayMode> thermalHistoryDisplayModeFromRaw(std::string_view raw) {
    for (ThermalHistoryDisplayMode mode : kAllThermalHistoryDisplayModes) {
        if (rawValue(mode) == raw) return mode;
    }
    return std::nullopt;
}

void to_json(nlohmann::json& j, const ThermalHistoryDisplayMode& mode) { j = std::string(rawValue(mode)); }

void from_json(const nlohmann::json& j, ThermalHistoryDisplayMode& mode) {
    const auto decoded = thermalHistoryDisplayModeFromRaw(j.get<std::string>());
    // Text that matches no raw value throws other_error 501.
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown history display mode", &j);
    mode = *decoded;
}

}  // namespace kelvane
