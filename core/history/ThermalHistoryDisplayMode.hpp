#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvane {

// How the manager window draws the history: line chart or slot matrix.
enum class ThermalHistoryDisplayMode { wave, probe };

inline constexpr std::array<ThermalHistoryDisplayMode, 2> kAllThermalHistoryDisplayModes = {
    ThermalHistoryDisplayMode::wave,
    ThermalHistoryDisplayMode::probe,
};

// "wave", "probe"; also the mode's id.
std::string_view rawValue(ThermalHistoryDisplayMode mode);
std::optional<ThermalHistoryDisplayMode> thermalHistoryDisplayModeFromRaw(std::string_view raw);

void to_json(nlohmann::json& j, const ThermalHistoryDisplayMode& mode);
void from_json(const nlohmann::json& j, ThermalHistoryDisplayMode& mode);

}  // namespace kelvane
