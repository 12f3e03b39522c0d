#pragma once

namespace kelvane {

// One point of the wave chart; a point that breaks from the previous one
// starts a new line segment.
struct ThermalChartPoint {
    int id = 0;
    double timestamp = 0;
    double endTimestamp = 0;
    double avgTemp = 0;
    double maxTemp = 0;
    double minTemp = 0;
    double avgRPM = 0;
    bool breaksFromPrevious = false;

    bool operator==(const ThermalChartPoint&) const = default;
};

}  // namespace kelvane
