#pragma once

#include <optional>

namespace kelvane {

// One time slot of the probe strip or matrix; id 0 is the oldest slot.
struct ThermalProbeSlot {
    int id = 0;
    double startTimestamp = 0;
    double endTimestamp = 0;
    std::optional<double> avgTemp;
    std::optional<double> maxTemp;
    std::optional<double> minTemp;
    std::optional<double> avgRPM;
    int sampleMinutes = 0;

    bool hasData() const { return avgTemp.has_value(); }

    bool operator==(const ThermalProbeSlot&) const = default;
};

}  // namespace kelvane
