#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/ThermalHistoryBucket.hpp"

namespace kelvane {

// The history file in memory: format version, base time (Unix seconds), the
// sensor columns, and one integer row per minute ("m") and archive ("w")
// bucket. A row is [minutes after b, avg, max, min (tenths of °C), RPM,
// one cell per column in tenths of °C or -1 for a missing sensor].
struct ThermalHistoryDiskPayload {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t missingCell = -1;

    std::int64_t v = currentVersion;
    std::int64_t b = 0;
    std::vector<std::string> k;
    std::vector<std::vector<std::int64_t>> m;
    std::vector<std::vector<std::int64_t>> w;

    bool operator==(const ThermalHistoryDiskPayload&) const = default;
};

// Builds the payload for two ascending bucket lists: at most 12 columns (the
// smallest ids), the oldest time as the base.
ThermalHistoryDiskPayload makeThermalHistoryPayload(const std::vector<ThermalHistoryBucket>& minuteBuckets,
                                                    const std::vector<ThermalHistoryBucket>& archiveBuckets);

// Compact JSON with the members in the order v, b, k, m, w and no spaces.
std::string encodeThermalHistoryPayload(const ThermalHistoryDiskPayload& payload);

// Requires all five members with their types; every number must be an
// integer that fits 64 bits. Other members are ignored. Throws
// nlohmann::json::exception on anything else.
ThermalHistoryDiskPayload decodeThermalHistoryPayload(std::string_view bytes);

}  // namespace kelvane
