#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/SerialQueue.hpp"
#include "history/ThermalChartSeries.hpp"
#include "history/ThermalHistoryBucket.hpp"
#include "history/ThermalHistoryRange.hpp"
#include "history/ThermalProbeSlot.hpp"
#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"

namespace kelvane {

// The buckets of a synthetic history for previews.
struct ThermalDemoHistory {
    std::vector<ThermalHistoryBucket> minute;
    std::vector<ThermalHistoryBucket> archive;
};

// The application's one thermal history: a bucket per minute for the last
// 24 hours, 15-minute archive buckets back to seven days, the history file,
// and the queries the views draw from. Safe to use from any thread.
class ThermalHistoryStore {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr int maxMinuteBuckets = 1440;
    static constexpr int maxArchiveBuckets = 576;
    static constexpr std::int64_t minuteRetentionSeconds = 86400;
    static constexpr std::int64_t totalRetentionSeconds = 604800;
    static constexpr int archiveBucketSeconds = 900;
    // No fan turns this fast; larger readings (an SMC "flt" can hold 3e38)
    // are garbage and are left out like NaN.
    static constexpr double maxRecordedFanRPM = 65535;

    static constexpr std::string_view fileName = "thermal-history-v1.json";
    static constexpr std::string_view ioQueueLabel = "app.vantrel.kelvane.history-io";

    // `folder` holds the history file; absent means memory only (snapshot
    // mode). Background writes run on `ioQueue`, a queue of the store's own
    // when none is given.
    explicit ThermalHistoryStore(std::optional<std::filesystem::path> folder, Clock clock = systemClock,
                                 std::shared_ptr<SerialQueue> ioQueue = nullptr);
    // Waits for the writes still queued.
    ~ThermalHistoryStore();
    ThermalHistoryStore(const ThermalHistoryStore&) = delete;
    ThermalHistoryStore& operator=(const ThermalHistoryStore&) = delete;

    static TimePoint systemClock() { return std::chrono::system_clock::now(); }
    // The application's folder inside an Application Support directory.
    static std::optional<std::filesystem::path> defaultFolder(
        const std::optional<std::filesystem::path>& applicationSupport);

    // Where the history file lives, absent without a folder.
    const std::optional<std::filesystem::path>& persistenceURL() const { return persistenceURL_; }

    // Adds one sample; true exactly when it opened a new minute bucket.
    bool record(const std::vector<TemperatureReading>& sensors, const std::vector<FanSnapshot>& fans, TimePoint at);

    // Goes up with every change of the buckets: a view can keep a query's
    // answer while it stays the same.
    std::uint64_t changeCount() const;

    int minuteBucketCount() const;
    int archiveBucketCount() const;
    int totalBucketCount() const;
    // Minute buckets plus 15 per archive bucket.
    int recordedMinuteCount() const;

    // File side. Loading replaces the buckets with the file's, as of `now`;
    // a missing, empty or unusable file leaves the store as it was. An
    // unusable file is moved aside before the first write replaces it.
    void loadFromDisk(TimePoint now);
    // The same from the file's bytes; false when they are unusable.
    bool loadFromBytes(std::string_view bytes, TimePoint now);
    // Writes in the background when something changed and `minInterval`
    // seconds have passed since the last snapshot.
    void persistIfNeeded(TimePoint now, double minInterval);
    // Writes now when something changed, after every write queued before it.
    void persistImmediatelySync();
    // The file's bytes for the current buckets.
    std::string encodedData() const;

    // Queries.
    std::vector<ThermalProbeSlot> probeSlots(ThermalHistoryRange range, std::optional<std::string_view> sensorID,
                                             std::optional<int> slotCount, TimePoint now) const;
    ThermalChartSeries chartSeries(ThermalHistoryRange range, std::optional<std::string_view> sensorID,
                                   std::optional<int> maxPoints, TimePoint now) const;

    // Previews.
    void replaceBucketsForPreview(std::vector<ThermalHistoryBucket> minuteBuckets,
                                  std::vector<ThermalHistoryBucket> archiveBuckets);
    static ThermalDemoHistory makeDemoHistory(TimePoint now);

    // The copies a query or a snapshot works on.
    std::vector<ThermalHistoryBucket> minuteBucketsSnapshot() const;
    std::vector<ThermalHistoryBucket> archiveBucketsSnapshot() const;

private:
    // Called with `lock_` held; they never take it.
    ThermalHistoryBucket buildActiveBucket(std::int64_t minuteStart) const;
    void compactAndPruneLocked(std::int64_t latestMinuteStart);
    void mergeIntoArchiveLocked(const std::vector<ThermalHistoryBucket>& buckets, std::int64_t archiveCutoff);

    // Archive then minute buckets, copied under the lock.
    std::vector<ThermalHistoryBucket> copyAllBuckets() const;
    // Runs on the queue: serialises and writes one snapshot.
    void writeSnapshot(const std::vector<ThermalHistoryBucket>& minute,
                       const std::vector<ThermalHistoryBucket>& archive);
    void moveUnreadableFileAside();

    mutable std::mutex lock_;
    const std::optional<std::filesystem::path> persistenceURL_;
    const Clock clock_;

    std::vector<ThermalHistoryBucket> minuteBuckets_;
    std::vector<ThermalHistoryBucket> archiveBuckets_;
    std::optional<std::int64_t> activeMinuteStart_;
    int activeSampleCount_ = 0;
    double activePrimarySum_ = 0;
    double activePrimaryMax_ = 0;
    double activePrimaryMin_ = 0;
    double activeFanSum_ = 0;
    std::map<std::string, double> activeSensorSums_;
    std::map<std::string, int> activeSensorCounts_;
    bool isDirty_ = false;
    std::uint64_t changeCount_ = 0;
    // Seconds since 1970; Foundation's distant past at creation.
    double lastPersistDate_ = -62135596800.0;

    // Set by loading an unusable file; the next write keeps that file under
    // another name first. Touched by loading and by the queue.
    std::atomic<bool> unreadableFilePending_{false};

    std::shared_ptr<SerialQueue> ioQueue_;
};

}  // namespace kelvane
