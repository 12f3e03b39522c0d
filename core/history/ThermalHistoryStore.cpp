/*
 * Folds temperature and fan samples into one bucket per minute. Running sums for the minute in
 * progress are kept, so each sample rewrites that minute's bucket. Opening a new minute triggers
 * compaction: buckets older than a day are merged into 15-minute archive buckets weighted by their
 * minutes, and anything older than a week is dropped. Every change happens under lock_ and raises
 * changeCount_ and isDirty_. Readers copy the vectors under the same lock.
 */
#include "history/ThermalHistoryStore.hpp"

#include <algorithm>
#include <cmath>

#include "history/HistoryBucketLists.hpp"
#include "history/HistoryTime.hpp"

namespace kelvane {

// A null clock falls back to systemClock, and a null queue is replaced by a private SerialQueue
// named ioQueueLabel.
ThermalHistoryStore::ThermalHistoryStore(std::optional<std::filesystem::path> folder, Clock clock,
                                         std::shared_ptr<SerialQueue> ioQueue)
    : persistenceURL_(folder ? std::optional(*folder / fileName) : std::nullopt),
      clock_(clock ? std::move(clock) : Clock(systemClock)),
      ioQueue_(ioQueue ? std::move(ioQueue) : std::make_shared<SerialQueue>(std::string(ioQueueLabel))) {}

ThermalHistoryStore::~ThermalHistoryStore() {
    // Queued writes use this store; they must finish before it goes away.
    ioQueue_->drain();
}

std::optional<std::filesystem::path> ThermalHistoryStore::defaultFolder(
    const std::optional<std::filesystem::path>& applicationSupport) {
    // Without Application Support there is no folder, so the store stays memory only.
    if (!applicationSupport) return std::nullopt;
    return *applicationSupport / "Kelvane";
}

bool ThermalHistoryStore::record(const std::vector<TemperatureReading>& sensors, const std::vector<FanSnapshot>& fans,
                                 TimePoint at) {
    // Drops NaN, negative and overly hot readings. If none are left, the whole sample is ignored,
    // fans included, and no bucket changes.
    std::vector<const TemperatureReading*> accepted;
    accepted.reserve(sensors.size());
    for (const auto& reading : sensors) {
        if (std::isfinite(reading.celsius) && reading.celsius >= 0 &&
            reading.celsius <= ThermalHistoryBucket::maxSensorCelsius)
            accepted.push_back(&reading);
    }
    if (accepted.empty()) return false;

    const auto firstWithID = [&](std::string_view id) -> const TemperatureReading* {
        for (const auto* reading : accepted) {
            if (reading->id == id) return reading;
        }
        return nullptr;
    };
    // The primary value is the first accepted "cpu_peak" reading, else "soc_die", else the first
    // accepted reading in input order.
    const TemperatureReading* primaryReading = firstWithID("cpu_peak");
    if (!primaryReading) primaryReading = firstWithID("soc_die");
    if (!primaryReading) primaryReading = accepted.front();
    const double p = primaryReading->celsius;

    double fanSum = 0;
    int fanCount = 0;
    // Only finite speeds from 0 to maxRecordedFanRPM count. With none, f is 0, so the minute still
    // records 0 RPM.
    for (const auto& fan : fans) {
        if (std::isfinite(fan.actualRPM) && fan.actualRPM >= 0 && fan.actualRPM <= maxRecordedFanRPM) {
            fanSum += fan.actualRPM;
            ++fanCount;
        }
    }
    const double f = fanCount > 0 ? fanSum / fanCount : 0;

    // Everything above works only on the arguments, so the lock below covers just the bucket
    // state.
    const std::int64_t u = history_time::minuteStart(at);

    std::lock_guard guard(lock_);
    bool sameMinute = false;
    // No minute is active but buckets exist, as after a preview replacement. A sample older than
    // the last bucket is dropped. In the same minute, the stored averages become one sample: a
    // stored avg 50 plus p = 60 gives sum 110 over 2, so the average is 55.
    if (!activeMinuteStart_ && !minuteBuckets_.empty()) {
        const auto& last = minuteBuckets_.back();
        if (u < last.timestamp()) return false;
        if (u == last.timestamp()) {
            // Resume the stored minute; it counts as one sample.
            activeMinuteStart_ = u;
            activeSampleCount_ = 1;
            activePrimarySum_ = last.primaryAvg();
            activePrimaryMax_ = last.primaryMax();
            activePrimaryMin_ = last.primaryMin();
            activeFanSum_ = last.fanAvgRPM();
            activeSensorSums_.clear();
            activeSensorCounts_.clear();
            for (std::size_t i = 0; i < last.sensorCount(); ++i) {
                activeSensorSums_[last.sensorID(i)] = last.sensorValue(i);
                activeSensorCounts_[last.sensorID(i)] = 1;
            }
            sameMinute = true;
        }
    } else if (activeMinuteStart_) {
        if (u < *activeMinuteStart_) return false;
        sameMinute = u == *activeMinuteStart_;
    }

    // Same minute: the last bucket is replaced when it carries u, otherwise the new one is
    // appended. No new minute was opened, so the result is false even though the store changed.
    if (sameMinute) {
        activeSampleCount_ += 1;
        activePrimarySum_ += p;
        activePrimaryMax_ = std::max(activePrimaryMax_, p);
        activePrimaryMin_ = std::min(activePrimaryMin_, p);
        activeFanSum_ += f;
        // Sums grow only for sensors present in this sample. A sensor seen at 40 and 44 in a
        // three-sample minute averages 42.
        for (const auto* reading : accepted) {
            activeSensorSums_[reading->id] += reading->celsius;
            activeSensorCounts_[reading->id] += 1;
        }
        auto bucket = buildActiveBucket(u);
        if (!minuteBuckets_.empty() && minuteBuckets_.back().timestamp() == u)
            minuteBuckets_.back() = std::move(bucket);
        else
            minuteBuckets_.push_back(std::move(bucket));
        isDirty_ = true;
        ++changeCount_;
        return false;
    }

    // New minute: all running state restarts from this sample alone. Sensors of the previous
    // minute do not carry over.
    activeMinuteStart_ = u;
    activeSampleCount_ = 1;
    activePrimarySum_ = p;
    activePrimaryMax_ = p;
    activePrimaryMin_ = p;
    activeFanSum_ = f;
    activeSensorSums_.clear();
    activeSensorCounts_.clear();
    for (const auto* reading : accepted) {
        activeSensorSums_[reading->id] = reading->celsius;
        activeSensorCounts_[reading->id] = 1;
    }
    minuteBuckets_.push_back(buildActiveBucket(u));
    // Compaction runs once per opened minute, not on every sample.
    compactAndPruneLocked(u);
    isDirty_ = true;
    ++changeCount_;
    return true;
}

ThermalHistoryBucket ThermalHistoryStore::buildActiveBucket(std::int64_t minuteStart) const {
    // The max with 1 keeps both divisions defined when a count is zero or a sensor has no count
    // entry.
    const int n = std::max(activeSampleCount_, 1);
    std::map<std::string, double> means;
    for (const auto& [id, sum] : activeSensorSums_) {
        const auto count = activeSensorCounts_.find(id);
        const int divisor = count == activeSensorCounts_.end() ? 1 : std::max(count->second, 1);
        means.emplace(id, sum / divisor);
    }
    // A 60-second bucket. The fan value is the mean of the per-sample fan means.
    return ThermalHistoryBucket(minuteStart, 60, activePrimarySum_ / n, activePrimaryMax_, activePrimaryMin_,
                                activeFanSum_ / n, means);
}

// Cutoffs follow the newest minute, not the clock: with latest = 100000, minuteCutoff is 13600 and
// archiveCutoff is 100000 − 604800 = −504800.
void ThermalHistoryStore::compactAndPruneLocked(std::int64_t latestMinuteStart) {
    const std::int64_t minuteCutoff = latestMinuteStart - minuteRetentionSeconds;
    const std::int64_t archiveCutoff = latestMinuteStart - totalRetentionSeconds;

    std::vector<ThermalHistoryBucket> toArchive;
    std::vector<ThermalHistoryBucket> kept;
    kept.reserve(minuteBuckets_.size());
    for (auto& bucket : minuteBuckets_) {
        // Buckets past a week are discarded, those between a week and a day go to toArchive, and
        // the rest are kept. maxMinuteBuckets is then applied through
        // history_lists::moveOldestBeyond, with toArchive as its destination.
        if (bucket.timestamp() < archiveCutoff) continue;
        if (bucket.timestamp() < minuteCutoff)
            toArchive.push_back(std::move(bucket));
        else
            kept.push_back(std::move(bucket));
    }
    history_lists::moveOldestBeyond(kept, maxMinuteBuckets, toArchive);
    minuteBuckets_ = std::move(kept);

    // Archive buckets starting at or after minuteCutoff overlap the minute range, so they are
    // erased along with the expired ones.
    std::erase_if(archiveBuckets_, [&](const ThermalHistoryBucket& bucket) {
        return bucket.timestamp() < archiveCutoff || bucket.timestamp() >= minuteCutoff;
    });
    // 576 archive buckets × 900 s is 6 days, which with the day of minutes makes the 7-day span.
    if (!toArchive.empty()) mergeIntoArchiveLocked(toArchive, archiveCutoff);
    history_lists::keepNewest(archiveBuckets_, maxArchiveBuckets);
}

void ThermalHistoryStore::mergeIntoArchiveLocked(const std::vector<ThermalHistoryBucket>& buckets,
                                                 std::int64_t archiveCutoff) {
    // Existing archive buckets and new ones share the slots, so a slot gets re-averaged with newly
    // archived minutes. Each key is the timestamp floored to 900: 1000 and 1799 both map to 900,
    // and 1800 maps to 1800.
    std::map<std::int64_t, std::vector<const ThermalHistoryBucket*>> slots;
    const std::vector<ThermalHistoryBucket>* lists[] = {&archiveBuckets_, &buckets};
    for (const auto* list : lists) {
        for (const auto& bucket : *list) {
            if (bucket.timestamp() < archiveCutoff) continue;
            slots[(bucket.timestamp() / archiveBucketSeconds) * archiveBucketSeconds].push_back(&bucket);
        }
    }

    std::vector<ThermalHistoryBucket> merged;
    merged.reserve(slots.size());
    for (const auto& [slot, members] : slots) {
        // Averages are weighted by minuteWeight, while max and min are extremes. An archive bucket
        // of weight 10 at 50 plus a minute bucket at 61 gives (500 + 61) / 11 = 51. A sensor's
        // mean divides only by the weight of the buckets that had it.
        double weightSum = 0, temperatureSum = 0, fanSum = 0;
        double highest = -INFINITY, lowest = INFINITY;
        std::map<std::string, std::pair<double, double>> sensorSums;  // id -> (Σ value × w, Σ w)
        for (const auto* bucket : members) {
            const double w = bucket->minuteWeight();
            weightSum += w;
            temperatureSum += bucket->primaryAvg() * w;
            fanSum += bucket->fanAvgRPM() * w;
            highest = std::max(highest, bucket->primaryMax());
            lowest = std::min(lowest, bucket->primaryMin());
            for (std::size_t i = 0; i < bucket->sensorCount(); ++i) {
                auto& sums = sensorSums[bucket->sensorID(i)];
                sums.first += bucket->sensorValue(i) * w;
                sums.second += w;
            }
        }
        std::map<std::string, double> sensorMeans;
        for (const auto& [id, sums] : sensorSums) sensorMeans.emplace(id, sums.first / sums.second);
        merged.emplace_back(slot, archiveBucketSeconds, temperatureSum / weightSum, highest, lowest,
                            fanSum / weightSum, sensorMeans);
    }
    history_lists::keepNewest(merged, maxArchiveBuckets);
    archiveBuckets_ = std::move(merged);
}

std::uint64_t ThermalHistoryStore::changeCount() const {
    std::lock_guard guard(lock_);
    return changeCount_;
}

int ThermalHistoryStore::minuteBucketCount() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(minuteBuckets_.size());
}

int ThermalHistoryStore::archiveBucketCount() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(archiveBuckets_.size());
}

int ThermalHistoryStore::totalBucketCount() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(minuteBuckets_.size() + archiveBuckets_.size());
}

// Each minute bucket counts once, and each archive bucket adds its minuteWeight.
int ThermalHistoryStore::recordedMinuteCount() const {
    std::lock_guard guard(lock_);
    int minutes = static_cast<int>(minuteBuckets_.size());
    for (const auto& bucket : archiveBuckets_) minutes += bucket.minuteWeight();
    return minutes;
}

std::vector<ThermalHistoryBucket> ThermalHistoryStore::minuteBucketsSnapshot() const {
    std::lock_guard guard(lock_);
    return minuteBuckets_;
}

std::vector<ThermalHistoryBucket> ThermalHistoryStore::archiveBucketsSnapshot() const {
    std::lock_guard guard(lock_);
    return archiveBuckets_;
}

// Archive buckets all lie before the minute range, so archive-then-minute order stays ascending
// when both lists are.
std::vector<ThermalHistoryBucket> ThermalHistoryStore::copyAllBuckets() const {
    std::vector<ThermalHistoryBucket> all;
    std::lock_guard guard(lock_);
    all.reserve(archiveBuckets_.size() + minuteBuckets_.size());
    all.insert(all.end(), archiveBuckets_.begin(), archiveBuckets_.end());
    all.insert(all.end(), minuteBuckets_.begin(), minuteBuckets_.end());
    return all;
}

// Both lists are sorted by time (ties keep their order) and capped. The store is marked clean, and
// changeCount_ still rises, so cached query answers go stale.
void ThermalHistoryStore::replaceBucketsForPreview(std::vector<ThermalHistoryBucket> minuteBuckets,
                                                   std::vector<ThermalHistoryBucket> archiveBuckets) {
    const auto byTime = [](const ThermalHistoryBucket& a, const ThermalHistoryBucket& b) {
        return a.timestamp() < b.timestamp();
    };
    std::lock_guard guard(lock_);
    std::stable_sort(archiveBuckets.begin(), archiveBuckets.end(), byTime);
    history_lists::keepNewest(archiveBuckets, maxArchiveBuckets);
    archiveBuckets_ = std::move(archiveBuckets);
    std::stable_sort(minuteBuckets.begin(), minuteBuckets.end(), byTime);
    history_lists::keepNewest(minuteBuckets, maxMinuteBuckets);
    minuteBuckets_ = std::move(minuteBuckets);
    // With no active minute, the next record takes the resume path against the new last minute
    // bucket.
    activeMinuteStart_.reset();
    activeSampleCount_ = 0;
    isDirty_ = false;
    ++changeCount_;
}

}  // namespace kelvane
