#include "history/ThermalHistoryBucket.hpp"

#include <algorithm>
#include <cmath>

namespace kelvane {

namespace {

double normalisedTemperature(double value) { return std::isfinite(value) ? roundToTenths(value) : 0; }

bool isPrimary(std::optional<std::string_view> id) { return !id || id->empty() || *id == "primary"; }

}  // namespace

double roundToTenths(double value) {
    // Beyond 1e15 a double holds no tenths, and × 10 could overflow to
    // infinity.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return value;
    return std::round(value * 10) / 10;
}

ThermalHistoryBucket::ThermalHistoryBucket(std::int64_t timestamp, int spanSeconds, double primaryAvg,
                                           double primaryMax, double primaryMin, double fanAvgRPM,
                                           const std::map<std::string, double>& sensorTemps)
    : timestamp_(timestamp),
      spanSeconds_(std::max(spanSeconds, 60)),
      primaryAvg_(normalisedTemperature(primaryAvg)),
      primaryMax_(normalisedTemperature(primaryMax)),
      primaryMin_(normalisedTemperature(primaryMin)),
      fanAvgRPM_(std::isfinite(fanAvgRPM) ? std::round(std::max(fanAvgRPM, 0.0)) : 0) {
    // The first 12 ids count, whatever their values: a sensor dropped for
    // its value does not let a later id in.
    SensorTemps kept;
    kept.reserve(std::min(sensorTemps.size(), maxSensors));
    std::size_t taken = 0;
    for (const auto& [id, value] : sensorTemps) {
        if (taken++ == maxSensors) break;
        if (std::isfinite(value) && value >= 0 && value <= maxSensorCelsius)
            kept.emplace_back(id, roundToTenths(value));
    }
    if (!kept.empty()) sensorTemps_ = std::make_shared<const SensorTemps>(std::move(kept));
}

const ThermalHistoryBucket::SensorTemps& ThermalHistoryBucket::sensorTemps() const {
    static const SensorTemps none;
    return sensorTemps_ ? *sensorTemps_ : none;
}

bool ThermalHistoryBucket::operator==(const ThermalHistoryBucket& other) const {
    return timestamp_ == other.timestamp_ && spanSeconds_ == other.spanSeconds_ &&
           primaryAvg_ == other.primaryAvg_ && primaryMax_ == other.primaryMax_ &&
           primaryMin_ == other.primaryMin_ && fanAvgRPM_ == other.fanAvgRPM_ &&
           sensorTemps() == other.sensorTemps();
}

std::optional<double> ThermalHistoryBucket::sensorTemp(std::string_view id) const {
    const auto& temps = sensorTemps();
    const auto it = std::lower_bound(temps.begin(), temps.end(), id,
                                     [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (it == temps.end() || it->first != id) return std::nullopt;
    return it->second;
}

std::optional<double> ThermalHistoryBucket::temperature(std::optional<std::string_view> sensorID) const {
    if (isPrimary(sensorID)) return primaryAvg_;
    if (*sensorID == "cpu_peak") return sensorTemp(*sensorID).value_or(primaryAvg_);
    return sensorTemp(*sensorID);
}

std::optional<double> ThermalHistoryBucket::peakTemperature(std::optional<std::string_view> sensorID) const {
    if (isPrimary(sensorID) || *sensorID == "cpu_peak") return primaryMax_;
    return sensorTemp(*sensorID);
}

std::optional<double> ThermalHistoryBucket::minTemperature(std::optional<std::string_view> sensorID) const {
    if (isPrimary(sensorID) || *sensorID == "cpu_peak") return primaryMin_;
    return sensorTemp(*sensorID);
}

}  // namespace kelvane
