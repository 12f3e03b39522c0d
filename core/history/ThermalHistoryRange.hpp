#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvane {

// The time window a history view shows; stored and coded as its raw text.
enum class ThermalHistoryRange { oneHour, sixHours, twentyFourHours, sevenDays };

inline constexpr std::array<ThermalHistoryRange, 4> kAllThermalHistoryRanges = {
    ThermalHistoryRange::oneHour,
    ThermalHistoryRange::sixHours,
    ThermalHistoryRange::twentyFourHours,
    ThermalHistoryRange::sevenDays,
};

// "1h", "6h", "24h", "7d"; also the range's id.
std::string_view rawValue(ThermalHistoryRange range);
std::optional<ThermalHistoryRange> thermalHistoryRangeFromRaw(std::string_view raw);

double durationSeconds(ThermalHistoryRange range);
// Default upper bound on the wave chart's points.
int maxChartPoints(ThermalHistoryRange range);
// Default number of slots of the probe strip and matrix.
int probeSlotCount(ThermalHistoryRange range);

void to_json(nlohmann::json& j, const ThermalHistoryRange& range);
void from_json(const nlohmann::json& j, ThermalHistoryRange& range);

}  // namespace kelvane
