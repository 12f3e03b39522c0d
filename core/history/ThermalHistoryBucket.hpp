#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane {

// The aggregate of one minute (span 60 s) or one 15-minute archive slot
// (span 900 s). Every bucket is normalised when it is made, so recording,
// archiving and loading all produce values the file can hold exactly.
class ThermalHistoryBucket {
public:
    // Sensor means as pairs, ascending by id: how buckets are made and read
    // whole.
    using SensorTemps = std::vector<std::pair<std::string, double>>;
    // The ids a bucket holds values for, ascending. Buckets made together
    // (a loaded file's rows) share one list, so the history holds each id
    // once rather than in every bucket.
    using SensorIDs = std::vector<std::string>;

    static constexpr std::size_t maxSensors = 12;
    static constexpr double maxSensorCelsius = 130;

    ThermalHistoryBucket(std::int64_t timestamp, int spanSeconds, double primaryAvg, double primaryMax,
                         double primaryMin, double fanAvgRPM, const std::map<std::string, double>& sensorTemps);
    // The same from a shared id list (at most 12 ids) and a value from 0 to
    // 130 for each of its ids, in its order.
    static ThermalHistoryBucket withSensorColumns(std::int64_t timestamp, int spanSeconds, double primaryAvg,
                                                  double primaryMax, double primaryMin, double fanAvgRPM,
                                                  std::shared_ptr<const SensorIDs> ids, const double* values);

    std::int64_t timestamp() const { return timestamp_; }
    int spanSeconds() const { return spanSeconds_; }
    double primaryAvg() const { return primaryAvg_; }
    double primaryMax() const { return primaryMax_; }
    double primaryMin() const { return primaryMin_; }
    double fanAvgRPM() const { return fanAvgRPM_; }

    // The sensors by index, ascending by id.
    std::size_t sensorCount() const { return sensors_ ? sensors_->ids->size() : 0; }
    const std::string& sensorID(std::size_t index) const { return (*sensors_->ids)[index]; }
    double sensorValue(std::size_t index) const { return sensors_->values[index]; }
    // The id list, shared with other buckets; null when there are none.
    const SensorIDs* sensorIDs() const { return sensors_ ? sensors_->ids.get() : nullptr; }
    SensorTemps sensorTemps() const;

    // The mean of one sensor, absent when the bucket has none.
    std::optional<double> sensorTemp(std::string_view id) const;

    // Minutes this bucket stands for in weighted means and minute counts.
    int minuteWeight() const { return spanSeconds_ >= 60 ? spanSeconds_ / 60 : 1; }

    // Absent, "" or "primary" select the primary values; "cpu_peak" falls
    // back to them; any other id selects that sensor's mean or nothing.
    std::optional<double> temperature(std::optional<std::string_view> sensorID) const;
    std::optional<double> peakTemperature(std::optional<std::string_view> sensorID) const;
    std::optional<double> minTemperature(std::optional<std::string_view> sensorID) const;

    bool operator==(const ThermalHistoryBucket& other) const;

private:
    // Shared and immutable once made, so the queries' copies of the whole
    // history allocate nothing per bucket.
    struct Sensors {
        std::shared_ptr<const SensorIDs> ids;  // never empty
        double values[maxSensors];
    };

    ThermalHistoryBucket(std::int64_t timestamp, int spanSeconds, double primaryAvg, double primaryMax,
                         double primaryMin, double fanAvgRPM);

    std::int64_t timestamp_;
    int spanSeconds_;
    double primaryAvg_;
    double primaryMax_;
    double primaryMin_;
    double fanAvgRPM_;
    std::shared_ptr<const Sensors> sensors_;  // null when there are none
};

// round(value × 10) / 10, halves away from zero; used for every history
// temperature.
double roundToTenths(double value);

}  // namespace kelvane
