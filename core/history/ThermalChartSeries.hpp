#pragma once

#include <vector>

#include "history/ThermalChartPoint.hpp"
#include "history/ThermalRangeSummary.hpp"

namespace kelvane {

// What the wave chart draws for one range: its points and key figures.
struct ThermalChartSeries {
    std::vector<ThermalChartPoint> points;
    ThermalRangeSummary summary;

    bool operator==(const ThermalChartSeries&) const = default;
};

}  // namespace kelvane
