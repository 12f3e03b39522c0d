/*
 * Builds and queries ThermalHistoryBucket values. Both public ways of making a bucket go through
 * the private constructor, which normalises the figures. It rounds temperatures to tenths and
 * turns non-finite ones into 0, rounds the fan speed to a whole non-negative number, and raises
 * the span to at least 60 s. Sensor means are then stored in one shared, immutable block of ids
 * and values. Lookups by id use a binary search of the ascending id list, and the temperature
 * queries map "primary" and "cpu_peak" onto the primary figures.
 */
#include "history/ThermalHistoryBucket.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

namespace kelvane {

namespace {

// NaN or an infinity is stored as 0, so every stored primary temperature is finite.
double normalisedTemperature(double value) { return std::isfinite(value) ? roundToTenths(value) : 0; }

bool isPrimary(std::optional<std::string_view> id) { return !id || id->empty() || *id == "primary"; }

}  // namespace

double roundToTenths(double value) {
    // Beyond 1e15 a double holds no tenths, and × 10 could overflow to
    // infinity.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return value;
    // For 36.25 this gives round(362.5) = 363, so 36.3; for -36.25 it gives -36.3.
    return std::round(value * 10) / 10;
}

ThermalHistoryBucket::ThermalHistoryBucket(std::int64_t timestamp, int spanSeconds, double primaryAvg,
                                           double primaryMax, double primaryMin, double fanAvgRPM)
    : timestamp_(timestamp),
      spanSeconds_(std::max(spanSeconds, 60)),
      primaryAvg_(normalisedTemperature(primaryAvg)),
      primaryMax_(normalisedTemperature(primaryMax)),
      primaryMin_(normalisedTemperature(primaryMin)),
      fanAvgRPM_(std::isfinite(fanAvgRPM) ? std::round(std::max(fanAvgRPM, 0.0)) : 0) {}

ThermalHistoryBucket::ThermalHistoryBucket(std::int64_t timestamp, int spanSeconds, double primaryAvg,
                                           double primaryMax, double primaryMin, double fanAvgRPM,
                                           const std::map<std::string, double>& sensorTemps)
    : ThermalHistoryBucket(timestamp, spanSeconds, primaryAvg, primaryMax, primaryMin, fanAvgRPM) {
    // The first 12 ids count, whatever their values: a sensor dropped for
    // its value does not let a later id in.
    auto ids = std::make_shared<SensorIDs>();
    // Values are staged at the same index as their id in ids, and at most 12 are ever written.
    double values[maxSensors];
    std::size_t taken = 0;
    // A std::map yields ids in ascending order, which keeps the list sorted as sensorTemp's
    // lower_bound requires.
    for (const auto& [id, value] : sensorTemps) {
        if (taken++ == maxSensors) break;
        // Rejects NaN, infinities, negatives and anything above 130, e.g. -0.5 or 131.
        if (!(std::isfinite(value) && value >= 0 && value <= maxSensorCelsius)) continue;
        values[ids->size()] = roundToTenths(value);
        ids->push_back(id);
    }
    // When no value is kept, sensors_ stays null, so a Sensors block never holds an empty id list.
    if (ids->empty()) return;
    auto sensors = std::make_shared<Sensors>();
    sensors->ids = std::move(ids);
    std::copy(values, values + sensors->ids->size(), sensors->values);
    sensors_ = std::move(sensors);
}

ThermalHistoryBucket ThermalHistoryBucket::withSensorColumns(std::int64_t timestamp, int spanSeconds,
                                                             double primaryAvg, double primaryMax, double primaryMin,
                                                             double fanAvgRPM, std::shared_ptr<const SensorIDs> ids,
                                                             const double* values) {
    ThermalHistoryBucket bucket(timestamp, spanSeconds, primaryAvg, primaryMax, primaryMin, fanAvgRPM);
    // A null or empty list gives a bucket without sensors.
    if (!ids || ids->empty()) return bucket;
    if (ids->size() > maxSensors) throw std::invalid_argument("a history bucket holds at most 12 sensors");
    auto sensors = std::make_shared<Sensors>();
    // Reads values[0] up to values[size - 1], so the caller must pass at least that many. They are
    // rounded here but not range-checked.
    for (std::size_t i = 0; i < ids->size(); ++i) sensors->values[i] = roundToTenths(values[i]);
    // ids is moved only after the loop, which still reads its size.
    sensors->ids = std::move(ids);
    bucket.sensors_ = std::move(sensors);
    return bucket;
}

ThermalHistoryBucket::SensorTemps ThermalHistoryBucket::sensorTemps() const {
    SensorTemps temps;
    temps.reserve(sensorCount());
    for (std::size_t i = 0; i < sensorCount(); ++i) temps.emplace_back(sensorID(i), sensorValue(i));
    return temps;
}

bool ThermalHistoryBucket::operator==(const ThermalHistoryBucket& other) const {
    if (!(timestamp_ == other.timestamp_ && spanSeconds_ == other.spanSeconds_ &&
          primaryAvg_ == other.primaryAvg_ && primaryMax_ == other.primaryMax_ &&
          primaryMin_ == other.primaryMin_ && fanAvgRPM_ == other.fanAvgRPM_ &&
          sensorCount() == other.sensorCount()))
        return false;
    if (sensorCount() == 0) return true;
    // The pointer comparison comes first, so buckets that share one id list skip comparing the
    // strings.
    return (sensorIDs() == other.sensorIDs() || *sensorIDs() == *other.sensorIDs()) &&
           std::equal(sensors_->values, sensors_->values + sensorCount(), other.sensors_->values);
}

std::optional<double> ThermalHistoryBucket::sensorTemp(std::string_view id) const {
    if (!sensors_) return std::nullopt;
    const SensorIDs& ids = *sensors_->ids;
    const auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return std::nullopt;
    // The id's position in the list is also the index of its value.
    return sensors_->values[it - ids.begin()];
}

std::optional<double> ThermalHistoryBucket::temperature(std::optional<std::string_view> sensorID) const {
    if (isPrimary(sensorID)) return primaryAvg_;
    if (*sensorID == "cpu_peak") return sensorTemp(*sensorID).value_or(primaryAvg_);
    return sensorTemp(*sensorID);
}

std::optional<double> ThermalHistoryBucket::peakTemperature(std::optional<std::string_view> sensorID) const {
    // For "cpu_peak", peaks and minima always come from the primary figures, even when the bucket
    // holds a cpu_peak sensor mean.
    if (isPrimary(sensorID) || *sensorID == "cpu_peak") return primaryMax_;
    return sensorTemp(*sensorID);
}

std::optional<double> ThermalHistoryBucket::minTemperature(std::optional<std::string_view> sensorID) const {
    if (isPrimary(sensorID) || *sensorID == "cpu_peak") return primaryMin_;
    return sensorTemp(*sensorID);
}

}  // namespace kelvane
