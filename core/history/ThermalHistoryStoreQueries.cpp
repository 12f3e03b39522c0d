/*
 * Two read-only queries turn the stored buckets into display data for one time range: probeSlots
 * divides the window into equal slots, and chartSeries groups buckets into chart points and builds
 * a range summary. Each query takes the buckets from copyAllBuckets and works only on what that
 * returns. Each bucket counts with its minuteWeight, so every average is weighted by the minutes a
 * bucket stands for. Buckets with no temperature for the requested sensor are left out entirely,
 * including their fan speed.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "history/HistoryTime.hpp"
#include "history/ThermalHistoryStore.hpp"

namespace kelvane {

std::vector<ThermalProbeSlot> ThermalHistoryStore::probeSlots(ThermalHistoryRange range,
                                                              std::optional<std::string_view> sensorID,
                                                              std::optional<int> slotCount, TimePoint now) const {
    // A caller's count is raised to at least 8, so slotCount 3 gives 8 slots; without one the
    // range's own probeSlotCount applies.
    const int n = slotCount ? std::max(*slotCount, 8) : probeSlotCount(range);
    const double duration = durationSeconds(range);
    const double end = history_time::windowEnd(now);
    const double start = end - duration;
    // For example, a 3600 s window with 12 slots gives 300 s slots.
    const double width = duration / n;

    const auto buckets = copyAllBuckets();

    std::vector<double> temperatureSums(n, 0), rpmSums(n, 0);
    std::vector<int> minutes(n, 0);
    std::vector<double> highest(n, -std::numeric_limits<double>::infinity());
    std::vector<double> lowest(n, std::numeric_limits<double>::infinity());
    for (const auto& bucket : buckets) {
        const auto t = static_cast<double>(bucket.timestamp());
        // The window is half-open here: a bucket exactly at end falls in no slot.
        if (!(start <= t && t < end)) continue;
        const auto average = bucket.temperature(sensorID);
        if (!average) continue;
        const double position = std::floor((t - start) / width);
        // Rounding in the division can put a bucket just below end at index n, and this check
        // drops it instead of writing past the vectors. For example, with width 300, t - start =
        // 899.9 gives position 2.
        if (position < 0 || position > n - 1) continue;
        const auto index = static_cast<std::size_t>(position);
        const int w = bucket.minuteWeight();
        temperatureSums[index] += *average * w;
        rpmSums[index] += bucket.fanAvgRPM() * w;
        minutes[index] += w;
        highest[index] = std::max(highest[index], *bucket.peakTemperature(sensorID));
        lowest[index] = std::min(lowest[index], *bucket.minTemperature(sensorID));
    }

    std::vector<ThermalProbeSlot> slots(n);
    for (int i = 0; i < n; ++i) {
        auto& slot = slots[i];
        slot.id = i;
        slot.startTimestamp = start + width * i;
        slot.endTimestamp = slot.startTimestamp + width;
        // A slot with no weighted minutes keeps its optionals empty, so its hasData() is false.
        if (minutes[i] > 0) {
            slot.avgTemp = temperatureSums[i] / minutes[i];
            slot.maxTemp = highest[i];
            slot.minTemp = lowest[i];
            slot.avgRPM = rpmSums[i] / minutes[i];
            slot.sampleMinutes = minutes[i];
        }
    }
    return slots;
}

ThermalChartSeries ThermalHistoryStore::chartSeries(ThermalHistoryRange range,
                                                    std::optional<std::string_view> sensorID,
                                                    std::optional<int> maxPoints, TimePoint now) const {
    // A caller's count is raised to at least 12 points; without one the range's maxChartPoints
    // applies.
    const int m = maxPoints ? std::max(*maxPoints, 12) : maxChartPoints(range);
    const double duration = durationSeconds(range);
    const double end = history_time::windowEnd(now);
    const double start = end - duration;

    const auto buckets = copyAllBuckets();

    // The buckets of the window that hold a value for the sensor, each with
    // its value triple looked up once. The end is inclusive here.
    struct Entry {
        const ThermalHistoryBucket* bucket;
        double average, highest, lowest;
        int weight;
    };
    std::vector<Entry> entries;
    entries.reserve(buckets.size());
    for (const auto& bucket : buckets) {
        const auto t = static_cast<double>(bucket.timestamp());
        if (!(start <= t && t <= end)) continue;
        const auto average = bucket.temperature(sensorID);
        if (!average) continue;
        entries.push_back({&bucket, *average, *bucket.peakTemperature(sensorID), *bucket.minTemperature(sensorID),
                           bucket.minuteWeight()});
    }
    // Stable: at equal times the archive bucket, copied first, stays first.
    // Both lists keep time order, so the entries are nearly always in order
    // already: checking costs a fraction of sorting them again.
    const auto earlier = [](const Entry& a, const Entry& b) { return a.bucket->timestamp() < b.bucket->timestamp(); };
    if (!std::is_sorted(entries.begin(), entries.end(), earlier))
        std::stable_sort(entries.begin(), entries.end(), earlier);
    // This return comes before any division by totalWeight or group weight.
    if (entries.empty()) return {{}, ThermalRangeSummary::empty()};

    ThermalRangeSummary summary;
    double temperatureSum = 0, rpmSum = 0, totalWeight = 0;
    double peak = -std::numeric_limits<double>::infinity();
    double minimum = std::numeric_limits<double>::infinity();
    for (const auto& entry : entries) {
        temperatureSum += entry.average * entry.weight;
        rpmSum += entry.bucket->fanAvgRPM() * entry.weight;
        totalWeight += entry.weight;
        summary.coveredMinutes += entry.weight;
        // The comparison is strict and the entries are in time order, so the earliest bucket that
        // reaches the peak supplies peakTimestamp.
        if (entry.highest > peak) {
            peak = entry.highest;
            summary.peakTimestamp = static_cast<double>(entry.bucket->timestamp());
        }
        minimum = std::min(minimum, entry.lowest);
        // This ends as the average of the latest entry.
        summary.currentTemp = entry.average;
    }

    // Groups are never narrower than 60 s. For example, a 3600 s window with 200 points gives 18
    // s, which is raised to 60 s.
    const double width = std::max(duration / m, 60.0);
    // The map keeps its keys ascending, so the points come out in time order.
    std::map<long long, std::vector<const Entry*>> groups;
    for (const auto& entry : entries) {
        // The clamp to [0, duration - 1] puts a bucket lying exactly at the inclusive end into the
        // last group, not an extra one. For example, with a duration of 3600 and a width of 60, t
        // = end gives offset 3599 and key 59.
        const double offset =
            std::max(std::min(static_cast<double>(entry.bucket->timestamp()) - start, duration - 1), 0.0);
        groups[static_cast<long long>(std::floor(offset / width))].push_back(&entry);
    }

    std::vector<ThermalChartPoint> points;
    points.reserve(groups.size());
    for (const auto& [key, members] : groups) {
        double weight = 0, timeSum = 0, averageSum = 0, rpmGroupSum = 0;
        double highest = -std::numeric_limits<double>::infinity();
        double lowest = std::numeric_limits<double>::infinity();
        for (const auto* entry : members) {
            const double w = entry->weight;
            weight += w;
            timeSum += static_cast<double>(entry->bucket->timestamp()) * w;
            averageSum += entry->average * w;
            rpmGroupSum += entry->bucket->fanAvgRPM() * w;
            highest = std::max(highest, entry->highest);
            lowest = std::min(lowest, entry->lowest);
        }
        // Members keep the sorted entry order, so the last member is the latest bucket, and the
        // point ends where that bucket's span ends.
        const auto& latest = *members.back()->bucket;
        ThermalChartPoint point;
        point.id = static_cast<int>(points.size());
        // The point sits at the weighted mean time of its members, not at its group's start.
        point.timestamp = timeSum / weight;
        point.endTimestamp = static_cast<double>(latest.timestamp() + latest.spanSeconds());
        point.avgTemp = averageSum / weight;
        point.maxTemp = highest;
        point.minTemp = lowest;
        point.avgRPM = rpmGroupSum / weight;
        // A gap is marked when two neighbouring points are farther apart than 2.5 widths, with a
        // floor of 180 s. A width of 60 gives 180 s, and a width of 300 gives 750 s.
        point.breaksFromPrevious =
            !points.empty() && point.timestamp - points.back().timestamp > std::max(2.5 * width, 180.0);
        points.push_back(point);
    }

    summary.avgTemp = temperatureSum / totalWeight;
    summary.avgRPM = rpmSum / totalWeight;
    // The peak and minimum are set only once they hold a finite value.
    if (std::isfinite(peak)) summary.peakTemp = peak;
    if (std::isfinite(minimum)) summary.minTemp = minimum;
    summary.pointCount = static_cast<int>(points.size());
    return {std::move(points), summary};
}

}  // namespace kelvane
