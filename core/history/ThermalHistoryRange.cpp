/*
 * Gives each history range its raw text, its length in seconds and its default chart and probe
 * sizes, and codes the range in JSON as its raw text. Parsing searches kAllThermalHistoryRanges,
 * so a new range needs a case in every switch here and an entry in that array. An enum value
 * outside the cases falls back to the one-hour answer in each function.
 */
#include "history/ThermalHistoryRange.hpp"

#include <nlohmann/json.hpp>

namespace kelvane {

std::string_view rawValue(ThermalHistoryRange range) {
    switch (range) {
        case ThermalHistoryRange::oneHour: return "1h";
        case ThermalHistoryRange::sixHours: return "6h";
        case ThermalHistoryRange::twentyFourHours: return "24h";
        case ThermalHistoryRange::sevenDays: return "7d";
    }
    return "1h";
}

std::optional<ThermalHistoryRange> thermalHistoryRangeFromRaw(std::string_view raw) {
    for (ThermalHistoryRange range : kAllThermalHistoryRanges) {
        if (rawValue(range) == raw) return range;
    }
    return std::nullopt;
}

// Plain seconds: 6h is 6 × 3600 = 21600 and 7d is 7 × 86400 = 604800.
double durationSeconds(ThermalHistoryRange range) {
    switch (range) {
        case ThermalHistoryRange::oneHour: return 3600;
        case ThermalHistoryRange::sixHours: return 21600;
        case ThermalHistoryRange::twentyFourHours: return 86400;
        case ThermalHistoryRange::sevenDays: return 604800;
    }
    return 3600;
}

// Points per span: one per minute for 1h, one per 20 minutes for 24h (86400 / 72 = 1200 s), one
// per two hours for 7d (604800 / 84 = 7200 s).
int maxChartPoints(ThermalHistoryRange range) {
    switch (range) {
        case ThermalHistoryRange::oneHour: return 60;
        case ThermalHistoryRange::sixHours: return 72;
        case ThermalHistoryRange::twentyFourHours: return 72;
        case ThermalHistoryRange::sevenDays: return 84;
    }
    return 60;
}

// Slot widths follow from the duration: 3600 / 30 gives 2 minutes for 1h, and 604800 / 56 gives 3
// hours for 7d.
int probeSlotCount(ThermalHistoryRange range) {
    switch (range) {
        case ThermalHistoryRange::oneHour: return 30;
        case ThermalHistoryRange::sixHours: return 36;
        case ThermalHistoryRange::twentyFourHours: return 48;
        case ThermalHistoryRange::sevenDays: return 56;
    }
    return 30;
}

void to_json(nlohmann::json& j, const ThermalHistoryRange& range) { j = std::string(rawValue(range)); }

void from_json(const nlohmann::json& j, ThermalHistoryRange& range) {
    const auto decoded = thermalHistoryRangeFromRaw(j.get<std::string>());
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown history range", &j);
    range = *decoded;
}

}  // namespace kelvane
