/*
 * Exercises how ThermalHistoryStore::record folds timestamped temperature and fan samples into
 * one-minute buckets. It also covers how the store picks a primary temperature, filters
 * implausible fan speeds, drops samples that fall before the active minute, and moves minute
 * buckets older than a day into 900-second archive buckets. record returns true only when a sample
 * opens a new minute bucket. It returns false when the sample is folded into the active bucket or
 * dropped. Some tests persist the store and reread the file it writes.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "HistoryTestSupport.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

using test::archiveBucket;
using test::at;
using test::fanAt;
using test::kNoon;
using test::minuteBucket;
using test::reading;

// Each test gets a fresh temporary directory and a store rooted in it, so persisted files never
// leak between tests.
class Recording : public testing::Test {
protected:
    test::TempDir dir;
    // The store's clock always reports kNoon, whatever times the tests pass to record.
    ThermalHistoryStore store{dir.path(), [] { return at(kNoon); }};

    // Calls back() on the snapshot, so callers use it only after at least one bucket exists.
    ThermalHistoryBucket lastMinute() const { return store.minuteBucketsSnapshot().back(); }
    // The store was given a directory, so its persistence URL is dereferenced without a check.
    bool fileWritten() const { return std::filesystem::exists(*store.persistenceURL()); }
};

// Both samples fall in the minute starting at kNoon. The primary values 50 and 60 give avg 55, max
// 60 and min 50, and the fans 1000 and 2001 average to 1500.5.
TEST_F(Recording, FoldsTheSamplesOfOneMinute) {
    EXPECT_TRUE(store.record({reading("cpu_peak", 50), reading("gpu_avg", 40)}, {fanAt(1000)}, at(kNoon, 100)));
    EXPECT_EQ(store.minuteBucketCount(), 1);
    EXPECT_FALSE(store.record({reading("cpu_peak", 60)}, {fanAt(2001)}, at(kNoon + 59, 999)));
    EXPECT_EQ(store.minuteBucketCount(), 1);
    const auto bucket = lastMinute();
    EXPECT_EQ(bucket.timestamp(), kNoon);
    EXPECT_EQ(bucket.spanSeconds(), 60);
    EXPECT_DOUBLE_EQ(bucket.primaryAvg(), 55);
    EXPECT_DOUBLE_EQ(bucket.primaryMax(), 60);
    EXPECT_DOUBLE_EQ(bucket.primaryMin(), 50);
    EXPECT_DOUBLE_EQ(bucket.fanAvgRPM(), 1501);  // 1500.5, halves away from zero
    // Each sensor averages over the samples that carried it.
    EXPECT_EQ(bucket.sensorTemp("gpu_avg"), 40);
    EXPECT_EQ(bucket.sensorTemp("cpu_peak"), 55);

    // kNoon + 60 is the first second of the next minute, so record opens a second bucket and
    // returns true.
    EXPECT_TRUE(store.record({reading("cpu_peak", 70)}, {}, at(kNoon + 60)));
    EXPECT_EQ(store.minuteBucketCount(), 2);
}

// Each row lands in its own minute, so the new bucket's average is that row's chosen primary. The
// cpu_peak reading of 131 and the gpu_avg readings of NaN and -1 are passed over, while a 0
// reading is still accepted.
TEST_F(Recording, ChoosesThePrimaryTemperature) {
    struct Row {
        std::vector<TemperatureReading> readings;
        double primary;
    };
    const Row rows[] = {
        {{reading("cpu_peak", 131), reading("soc_die", 60)}, 60},
        {{reading("gpu_avg", 55), reading("ssd_temp", 40)}, 55},
        {{reading("soc_die", 70), reading("cpu_peak", 80)}, 80},
        {{reading("gpu_avg", NAN), reading("wifi_temp", 33), reading("soc_die", 44)}, 44},
        {{reading("gpu_avg", -1), reading("ssd_temp", 0)}, 0},
    };
    // Advancing a whole minute per row makes every record open a new bucket, which the ASSERT_TRUE
    // relies on.
    std::int64_t minute = kNoon;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.primary);
        ASSERT_TRUE(store.record(row.readings, {}, at(minute)));
        EXPECT_DOUBLE_EQ(lastMinute().primaryAvg(), row.primary);
        minute += 60;
    }
}

// Speeds that are NaN, negative, infinite, 3e38 or 65536 are left out of the mean, and 65535 is
// kept. A sample whose fans are all rejected averages to 0.
TEST_F(Recording, AveragesOnlyPlausibleFanSpeeds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        std::vector<FanSnapshot> fans;
        double mean;
    };
    const Row rows[] = {
        {{fanAt(1200), fanAt(nan), fanAt(-5)}, 1200},
        {{}, 0},
        {{fanAt(1000), fanAt(2000)}, 1500},
        {{fanAt(inf)}, 0},
        // A float SMC key can read as 3e38: left out, never averaged in.
        {{fanAt(3e38), fanAt(1000)}, 1000},
        {{fanAt(65535), fanAt(65536)}, 65535},
    };
    std::int64_t minute = kNoon;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mean);
        ASSERT_TRUE(store.record({reading("cpu_peak", 50)}, row.fans, at(minute)));
        EXPECT_DOUBLE_EQ(lastMinute().fanAvgRPM(), row.mean);
        minute += 60;
    }
    // Writes the six buckets at once so the file can be checked for this exact array in its text.
    store.persistImmediatelySync();
    EXPECT_NE(test::readFile(*store.persistenceURL()).find("[4,500,500,500,1000,500]"), std::string::npos);
}

// 131, infinity and -0.5 are all rejected, so the sample has no accepted reading and is dropped
// despite its valid fan. An empty reading list is dropped the same way.
TEST_F(Recording, DropsASampleWithoutAcceptedReadingsAndStaysClean) {
    EXPECT_FALSE(store.record({reading("cpu_peak", 131), reading("gpu_avg", INFINITY), reading("x", -0.5)},
                              {fanAt(1000)}, at(kNoon)));
    EXPECT_FALSE(store.record({}, {fanAt(1000)}, at(kNoon)));
    EXPECT_EQ(store.totalBucketCount(), 0);
    store.persistImmediatelySync();
    // Nothing was recorded, so persisting leaves no file behind.
    EXPECT_FALSE(fileWritten());
}

// The second persist must write the re-folded bucket. A fresh store reading the same directory
// then sees one bucket averaging (50 + 70) / 2 = 60.
TEST_F(Recording, ASampleInTheSameMinuteIsWrittenAtQuit) {
    ASSERT_TRUE(store.record({reading("cpu_peak", 50)}, {}, at(kNoon)));
    store.persistImmediatelySync();
    EXPECT_FALSE(store.record({reading("cpu_peak", 70)}, {}, at(kNoon + 30)));
    store.persistImmediatelySync();

    ThermalHistoryStore reloaded(dir.path(), [] { return at(kNoon + 30); });
    reloaded.loadFromDisk(at(kNoon + 30));
    ASSERT_EQ(reloaded.minuteBucketCount(), 1);
    EXPECT_DOUBLE_EQ(reloaded.minuteBucketsSnapshot().back().primaryAvg(), 60);
}

// Once the minute at kNoon + 60 is active, samples an hour earlier, one second earlier or a minute
// earlier are all rejected.
TEST_F(Recording, DropsSamplesWhileTheClockIsSetBack) {
    ASSERT_TRUE(store.record({reading("cpu_peak", 50)}, {}, at(kNoon)));
    ASSERT_TRUE(store.record({reading("cpu_peak", 50)}, {}, at(kNoon + 60)));
    store.persistImmediatelySync();
    const auto before = store.minuteBucketsSnapshot();

    for (std::int64_t back : {kNoon + 60 - 3600, kNoon + 59, kNoon}) {
        EXPECT_FALSE(store.record({reading("cpu_peak", 90)}, {}, at(back))) << back;
    }
    EXPECT_EQ(store.minuteBucketsSnapshot(), before);
    // Deleting the file before persisting shows whether the dropped samples marked the store as
    // needing a write.
    std::filesystem::remove(*store.persistenceURL());
    store.persistImmediatelySync();
    EXPECT_FALSE(fileWritten()) << "a dropped sample must not make the store dirty";

    // Back at the active minute, samples count again.
    EXPECT_FALSE(store.record({reading("cpu_peak", 60)}, {}, at(kNoon + 60, 500)));
    // 60 joins the earlier 50 in the active minute: (50 + 60) / 2 = 55.
    EXPECT_DOUBLE_EQ(lastMinute().primaryAvg(), 55);
    EXPECT_TRUE(store.record({reading("cpu_peak", 60)}, {}, at(kNoon + 120)));
}

// Seeds two minute buckets without recording, as a loaded file would leave them.
TEST_F(Recording, ResumesTheStoredMinuteAfterLoading) {
    store.replaceBucketsForPreview({minuteBucket(kNoon - 60, 40), minuteBucket(kNoon, 50, 1000)}, {});
    // Before the last stored minute: dropped.
    EXPECT_FALSE(store.record({reading("cpu_peak", 99)}, {}, at(kNoon - 60)));
    // The stored bucket counts as one sample, whatever it held.
    EXPECT_FALSE(store.record({reading("cpu_peak", 60)}, {fanAt(2000)}, at(kNoon + 10)));
    // The seeded 50 and 1000 count once each, so 60 and 2000 give 55 and 1500. Adding 70 gives (50
    // + 60 + 70) / 3 = 60.
    EXPECT_EQ(store.minuteBucketCount(), 2);
    EXPECT_DOUBLE_EQ(lastMinute().primaryAvg(), 55);
    EXPECT_DOUBLE_EQ(lastMinute().fanAvgRPM(), 1500);
    EXPECT_FALSE(store.record({reading("cpu_peak", 70)}, {}, at(kNoon + 20)));
    EXPECT_DOUBLE_EQ(lastMinute().primaryAvg(), 60);
    EXPECT_DOUBLE_EQ(lastMinute().primaryMax(), 70);
    EXPECT_DOUBLE_EQ(lastMinute().primaryMin(), 50);
}

// At kNoon the two samples from three days back share the archive slot starting at kNoon - 3 *
// 86400, averaging (44 + 48) / 2 = 46. The eight-day-old minute appears nowhere.
TEST_F(Recording, ALongGapArchivesOrDropsTheOldMinutes) {
    const std::int64_t eightDaysAgo = kNoon - 8 * 86400;
    const std::int64_t threeDaysAgo = kNoon - 3 * 86400 + 120;
    ASSERT_TRUE(store.record({reading("cpu_peak", 40)}, {}, at(eightDaysAgo)));
    ASSERT_TRUE(store.record({reading("cpu_peak", 44)}, {}, at(threeDaysAgo)));
    ASSERT_TRUE(store.record({reading("cpu_peak", 48)}, {}, at(threeDaysAgo + 60)));
    ASSERT_TRUE(store.record({reading("cpu_peak", 50)}, {}, at(kNoon)));

    EXPECT_EQ(store.minuteBucketCount(), 1);
    const auto archive = store.archiveBucketsSnapshot();
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive[0].timestamp(), kNoon - 3 * 86400);
    EXPECT_EQ(archive[0].spanSeconds(), 900);
    EXPECT_DOUBLE_EQ(archive[0].primaryAvg(), 46);
    EXPECT_DOUBLE_EQ(archive[0].primaryMax(), 48);
    EXPECT_DOUBLE_EQ(archive[0].primaryMin(), 44);
    // One minute bucket plus one archive bucket counted as 15 minutes gives 16.
    EXPECT_EQ(store.recordedMinuteCount(), 16);
}

// Only the slot ending at the one-day cutoff survives. The slot before the seven-day mark is too
// old, and the slots at and after the cutoff overlap the minute range.
TEST_F(Recording, ANewMinuteDropsArchiveBucketsOverlappingTheMinutesOrTooOld) {
    // As after the clock was set back: archive buckets within the day the
    // minute buckets cover.
    const std::int64_t minuteCutoff = kNoon - 86400;
    store.replaceBucketsForPreview({}, {archiveBucket(kNoon - 7 * 86400 - 900, 40), archiveBucket(minuteCutoff - 900, 41),
                                        archiveBucket(minuteCutoff, 42), archiveBucket(kNoon - 3600, 43)});
    ASSERT_TRUE(store.record({reading("cpu_peak", 50)}, {}, at(kNoon)));
    const auto archive = store.archiveBucketsSnapshot();
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive[0].timestamp(), minuteCutoff - 900);
    EXPECT_DOUBLE_EQ(archive[0].primaryAvg(), 41);
}

// The constructor arguments here are timestamp, span, average, max, min, fan RPM and per-sensor
// temperatures. The archive bucket weighs 15 and the minute weighs 1: (56 * 15 + 40) / 16 = 55,
// (2600 * 15 + 1000) / 16 = 2500, and (46 * 15 + 30) / 16 = 45.
TEST_F(Recording, AMinuteJoiningAnArchiveSlotWeighsOneAgainstFifteen) {
    const std::int64_t slot = kNoon - 2 * 86400;
    store.replaceBucketsForPreview(
        {minuteBucket(slot + 60, 40, 1000, {{"gpu_avg", 30}})},
        {ThermalHistoryBucket(slot, 900, 56, 70, 50, 2600, {{"gpu_avg", 46}, {"ssd_temp", 35}})});
    ASSERT_TRUE(store.record({reading("cpu_peak", 50)}, {}, at(kNoon)));
    const auto archive = store.archiveBucketsSnapshot();
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_DOUBLE_EQ(archive[0].primaryAvg(), 55);
    EXPECT_DOUBLE_EQ(archive[0].primaryMax(), 70);
    EXPECT_DOUBLE_EQ(archive[0].primaryMin(), 40);
    EXPECT_DOUBLE_EQ(archive[0].fanAvgRPM(), 2500);
    EXPECT_EQ(archive[0].sensorTemp("gpu_avg"), 45);
    EXPECT_EQ(archive[0].sensorTemp("ssd_temp"), 35);  // held by the archive bucket alone
}

TEST_F(Recording, KeepsAtMost1440MinuteBuckets) {
    // All 1441 minutes from L - 86400 to L: the oldest moves to the archive.
    const std::int64_t first = kNoon - 86400;
    for (std::int64_t t = first; t <= kNoon; t += 60)
        ASSERT_TRUE(store.record({reading("cpu_peak", 40 + (t == first ? 10 : 0))}, {}, at(t)));
    EXPECT_EQ(store.minuteBucketCount(), 1440);
    EXPECT_EQ(store.minuteBucketsSnapshot().front().timestamp(), first + 60);
    const auto archive = store.archiveBucketsSnapshot();
    ASSERT_EQ(archive.size(), 1u);
    EXPECT_EQ(archive[0].timestamp(), first);
    EXPECT_DOUBLE_EQ(archive[0].primaryAvg(), 50);
    // The 1440 minute buckets plus one archive bucket worth 15 minutes.
    EXPECT_EQ(store.recordedMinuteCount(), 1440 + 15);
}

TEST_F(Recording, BucketCounts) {
    std::vector<ThermalHistoryBucket> minutes, archive;
    for (int i = 0; i < 100; ++i) minutes.push_back(minuteBucket(kNoon - 6000 + 60 * i, 50));
    for (int i = 0; i < 10; ++i) archive.push_back(archiveBucket(kNoon - 2 * 86400 + 900 * i, 50));
    store.replaceBucketsForPreview(minutes, archive);
    EXPECT_EQ(store.minuteBucketCount(), 100);
    EXPECT_EQ(store.archiveBucketCount(), 10);
    EXPECT_EQ(store.totalBucketCount(), 110);
    // 100 minutes plus 10 archive buckets at 15 minutes each gives 100 + 150 = 250.
    EXPECT_EQ(store.recordedMinuteCount(), 250);
}

}  // namespace
}  // namespace kelvane
