/*
 * Holds the key figures of one history range; every field except the two counts is optional, so
 * empty() gives a summary with no values and both counts zero.
 */
#pragma once

#include <optional>

namespace kelvane {

// The key figures of one history range.
struct ThermalRangeSummary {
    std::optional<double> currentTemp;
    std::optional<double> avgTemp;
    std::optional<double> peakTemp;
    std::optional<double> minTemp;
    std::optional<double> peakTimestamp;
    std::optional<double> avgRPM;
    int coveredMinutes = 0;
    int pointCount = 0;

    static ThermalRangeSummary empty() { return {}; }

    bool operator==(const ThermalRangeSummary&) const = default;
};

}  // namespace kelvane
