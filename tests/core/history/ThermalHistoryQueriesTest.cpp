/*
 * Tests for the store's read queries: probeSlots splits a range into fixed-width slots, and
 * chartSeries builds line points plus a summary. Both use a window that ends at the next whole
 * minute after now. Buckets are weighted by minute weight, so a 900 s archive bucket counts as 15
 * minutes. A chosen sensor counts only where it was recorded, except that cpu_peak falls back to
 * the primary average. Each test puts data in with replaceBucketsForPreview and then queries a
 * memory-only store.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "HistoryTestSupport.hpp"

namespace kelvane {
namespace {

using test::archiveBucket;
using test::at;
using test::kNoon;
using test::minuteBucket;

class Queries : public testing::Test {
protected:
    // A store with no folder and a clock fixed at noon. The queries themselves take the time from
    // the now argument.
    ThermalHistoryStore store{std::nullopt, [] { return at(kNoon); }};
    // 12:00:30: the windows end at 12:01.
    const ThermalHistoryStore::TimePoint now = at(kNoon, 30000);
    // The window end used for checking slot boundaries, one minute after noon.
    const double end = kNoon + 60;

    void setBuckets(std::vector<ThermalHistoryBucket> minutes, std::vector<ThermalHistoryBucket> archive = {}) {
        store.replaceBucketsForPreview(std::move(minutes), std::move(archive));
    }
};

TEST_F(Queries, EmptyStoreGivesEmptySlotsAndNoPoints) {
    const auto slots = store.probeSlots(ThermalHistoryRange::twentyFourHours, "cpu_peak", std::nullopt, now);
    ASSERT_EQ(slots.size(), 48u);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(slots[i].id, i);
        // 24-hour slots are 86400 / 48 = 1800 s wide and start one day before the window end.
        EXPECT_DOUBLE_EQ(slots[i].startTimestamp, end - 86400 + 1800.0 * i);
        EXPECT_DOUBLE_EQ(slots[i].endTimestamp, end - 86400 + 1800.0 * (i + 1));
        EXPECT_FALSE(slots[i].hasData());
        EXPECT_FALSE(slots[i].maxTemp || slots[i].minTemp || slots[i].avgRPM);
        EXPECT_EQ(slots[i].sampleMinutes, 0);
    }
    const auto series = store.chartSeries(ThermalHistoryRange::sevenDays, std::nullopt, std::nullopt, now);
    EXPECT_TRUE(series.points.empty());
    EXPECT_EQ(series.summary, ThermalRangeSummary::empty());
}

TEST_F(Queries, SlotCountsAndPointLimits) {
    std::vector<ThermalHistoryBucket> day;
    for (int i = 0; i < 1440; ++i) day.push_back(minuteBucket(kNoon - 60 * i, 50));
    setBuckets(day);
    struct Row {
        ThermalHistoryRange range;
        std::optional<int> requested;
        std::size_t slots;
        std::size_t points;
    };
    // A requested slot count below 8 is raised to 8, which goes with 12 chart points. 120 one-hour
    // slots are 30 s wide, but chart points stay at 60, one per minute.
    const Row rows[] = {
        {ThermalHistoryRange::oneHour, std::nullopt, 30, 60},
        {ThermalHistoryRange::oneHour, 3, 8, 12},     // raised to 8 slots, 12 points
        {ThermalHistoryRange::oneHour, 120, 120, 60},  // chart slots never narrower than a minute
        {ThermalHistoryRange::sixHours, std::nullopt, 36, 72},
        {ThermalHistoryRange::twentyFourHours, 5, 8, 12},
        {ThermalHistoryRange::twentyFourHours, std::nullopt, 48, 72},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << rawValue(row.range) << " " << row.requested.value_or(-1));
        EXPECT_EQ(store.probeSlots(row.range, std::nullopt, row.requested, now).size(), row.slots);
        const auto series = store.chartSeries(row.range, std::nullopt, row.requested, now);
        EXPECT_EQ(series.points.size(), row.points);
        EXPECT_EQ(series.summary.pointCount, static_cast<int>(row.points));
    }
}

TEST_F(Queries, WindowEndsAtTheNextWholeMinute) {
    // The bucket at noon - 3600 starts before the window start of noon - 3540, so its 91 °C never
    // appears in any result.
    setBuckets({minuteBucket(kNoon - 3600, 91), minuteBucket(kNoon - 3540, 41), minuteBucket(kNoon, 42),
                minuteBucket(kNoon + 60, 43)});
    const auto slots = store.probeSlots(ThermalHistoryRange::oneHour, std::nullopt, std::nullopt, now);
    EXPECT_DOUBLE_EQ(slots.front().startTimestamp, kNoon - 3540);
    EXPECT_DOUBLE_EQ(slots.back().endTimestamp, kNoon + 60);
    EXPECT_EQ(slots.front().avgTemp, 41);
    // The bucket at the window's end counts in the chart but not in the slots.
    EXPECT_EQ(slots.back().avgTemp, 42);
    EXPECT_EQ(slots.back().sampleMinutes, 1);

    const auto series = store.chartSeries(ThermalHistoryRange::oneHour, std::nullopt, std::nullopt, now);
    ASSERT_EQ(series.points.size(), 2u);
    // The chart also takes the bucket that starts at the window end, merging 42 and 43 into one
    // point of 42.5 that ends after the noon + 60 bucket.
    EXPECT_DOUBLE_EQ(series.points[1].avgTemp, 42.5);
    EXPECT_DOUBLE_EQ(series.points[1].endTimestamp, kNoon + 120);
    // Three buckets fall in the chart window (41, 42 and 43), and the latest one gives the current
    // temperature.
    EXPECT_EQ(series.summary.coveredMinutes, 3);
    EXPECT_EQ(series.summary.currentTemp, 43);

    // On a minute boundary the window still ends one minute later.
    EXPECT_DOUBLE_EQ(
        store.probeSlots(ThermalHistoryRange::oneHour, std::nullopt, std::nullopt, at(kNoon)).back().endTimestamp,
        kNoon + 60);
}

TEST_F(Queries, GapsBreakTheLine) {
    // A gap breaks the line beyond 2.5 point widths, and never within 180 s.
    struct Row {
        ThermalHistoryRange range;
        std::int64_t gap;
        bool breaks;
    };
    // One-hour points are a minute wide, so 2.5 widths are 150 s and the 180 s floor applies
    // instead. 24-hour points are 86400 / 72 = 1200 s wide.
    const Row rows[] = {
        // One-minute points: the 180 s floor decides.
        {ThermalHistoryRange::oneHour, 240, true},
        {ThermalHistoryRange::oneHour, 180, false},
        // 1200 s points: 2.5 widths are 3000 s.
        {ThermalHistoryRange::twentyFourHours, 3060, true},
        {ThermalHistoryRange::twentyFourHours, 3000, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << rawValue(row.range) << " gap " << row.gap);
        setBuckets({minuteBucket(kNoon - row.gap, 50), minuteBucket(kNoon, 50)});
        const auto points = store.chartSeries(row.range, std::nullopt, std::nullopt, now).points;
        ASSERT_EQ(points.size(), 2u);
        EXPECT_FALSE(points[0].breaksFromPrevious);
        EXPECT_EQ(points[1].breaksFromPrevious, row.breaks);
    }
}

TEST_F(Queries, AnOrdinarySensorCountsOnlyWhereItWasRecorded) {
    setBuckets({ThermalHistoryBucket(kNoon - 120, 60, 50, 60, 40, 1000, {{"gpu_avg", 45}}),
                ThermalHistoryBucket(kNoon - 60, 60, 70, 80, 65, 3000, {}),
                ThermalHistoryBucket(kNoon, 60, 52, 58, 47, 2000, {{"gpu_avg", 44}, {"cpu_peak", 55}})});

    const auto gpu = store.chartSeries(ThermalHistoryRange::oneHour, "gpu_avg", std::nullopt, now);
    ASSERT_EQ(gpu.points.size(), 2u);
    EXPECT_EQ(gpu.summary.coveredMinutes, 2);
    // Only the buckets at noon - 120 and noon carry gpu_avg, so the averages (45 and 44 to 44.5)
    // and the fan speed ((1000 + 2000) / 2 = 1500) leave out the 70 °C minute.
    EXPECT_EQ(gpu.summary.avgTemp, 44.5);
    EXPECT_EQ(gpu.summary.peakTemp, 45);
    EXPECT_EQ(gpu.summary.minTemp, 44);
    EXPECT_EQ(gpu.summary.avgRPM, 1500);
    const auto gpuSlots = store.probeSlots(ThermalHistoryRange::oneHour, "gpu_avg", std::nullopt, now);
    EXPECT_EQ(gpuSlots.back().sampleMinutes, 1);  // 12:00 shares its slot with 11:59, which lacks the sensor
    EXPECT_EQ(gpuSlots.back().avgTemp, 44);

    // A sensor that is in no bucket gives no points and the empty summary, not primary values.
    const auto none = store.chartSeries(ThermalHistoryRange::oneHour, "fan_sensor", std::nullopt, now);
    EXPECT_TRUE(none.points.empty());
    EXPECT_EQ(none.summary, ThermalRangeSummary::empty());

    // "cpu_peak" falls back to the primary mean; extremes are the primary ones.
    const auto peak = store.chartSeries(ThermalHistoryRange::oneHour, "cpu_peak", std::nullopt, now);
    EXPECT_EQ(peak.summary.coveredMinutes, 3);
    EXPECT_EQ(peak.summary.currentTemp, 55);
    // cpu_peak uses 50 and 70, the primary averages of the two minutes without that sensor, plus
    // the recorded 55. Peaks and minimums still come from primaryMax and primaryMin.
    EXPECT_DOUBLE_EQ(*peak.summary.avgTemp, (50 + 70 + 55) / 3.0);
    EXPECT_EQ(peak.summary.peakTemp, 80);
    EXPECT_EQ(peak.summary.peakTimestamp, kNoon - 60);
    EXPECT_EQ(peak.summary.minTemp, 40);
}

TEST_F(Queries, TheEarliestOfEqualPeaksKeepsThePeak) {
    setBuckets({ThermalHistoryBucket(kNoon - 600, 60, 50, 77, 40, 0, {}),
                ThermalHistoryBucket(kNoon - 300, 60, 50, 77, 40, 0, {}),
                ThermalHistoryBucket(kNoon, 60, 50, 60, 30, 0, {})});
    const auto summary = store.chartSeries(ThermalHistoryRange::oneHour, std::nullopt, std::nullopt, now).summary;
    EXPECT_EQ(summary.peakTemp, 77);
    // Two buckets tie at 77 °C; the peak time stays at the earlier one, so a later equal value
    // does not replace it.
    EXPECT_EQ(summary.peakTimestamp, kNoon - 600);
    EXPECT_EQ(summary.minTemp, 30);
}

TEST_F(Queries, ArchiveBucketsWeighFifteenMinutes) {
    // Both archive buckets fall into one probe slot and one chart slot.
    const std::int64_t slotStart = kNoon - 2 * 86400 - 1800;
    setBuckets({minuteBucket(kNoon - 86400 + 60, 70, 3000)},
               {ThermalHistoryBucket(slotStart, 900, 54, 60, 50, 1400, {}),
                ThermalHistoryBucket(slotStart + 900, 900, 38, 40, 35, 1000, {})});
    const auto slots = store.probeSlots(ThermalHistoryRange::sevenDays, std::nullopt, std::nullopt, now);
    int minutes = 0;
    for (const auto& slot : slots) minutes += slot.sampleMinutes;
    // Each archive bucket weighs 15 minutes and the minute bucket weighs 1, so 15 + 15 + 1 = 31.
    EXPECT_EQ(minutes, 31);
    // The slot index is the offset from the 7-day window start divided by the 10800 s slot width.
    const auto& shared = slots[static_cast<std::size_t>((slotStart - (end - 604800)) / 10800)];
    EXPECT_EQ(shared.sampleMinutes, 30);
    // (54 × 15 + 38 × 15) / 30 = 46 °C. The maximum and minimum are the extremes of both buckets,
    // and the speed is (1400 + 1000) / 2 = 1200.
    EXPECT_EQ(shared.avgTemp, 46);
    EXPECT_EQ(shared.maxTemp, 60);
    EXPECT_EQ(shared.minTemp, 35);
    EXPECT_EQ(shared.avgRPM, 1200);

    const auto series = store.chartSeries(ThermalHistoryRange::sevenDays, std::nullopt, std::nullopt, now);
    EXPECT_EQ(series.summary.coveredMinutes, 31);
    EXPECT_DOUBLE_EQ(*series.summary.avgTemp, (54 * 15 + 38 * 15 + 70) / 31.0);
    EXPECT_DOUBLE_EQ(*series.summary.avgRPM, (1400 * 15 + 1000 * 15 + 3000) / 31.0);
    ASSERT_EQ(series.points.size(), 2u);
    // The point sits at the mean of the two start times, slotStart + 450, and ends where the later
    // bucket ends.
    EXPECT_DOUBLE_EQ(series.points[0].timestamp, slotStart + 450);
    EXPECT_DOUBLE_EQ(series.points[0].endTimestamp, slotStart + 1800);
    // The minute bucket comes about a day later, far beyond 2.5 widths of the 7200 s points, so
    // the line breaks there.
    EXPECT_TRUE(series.points[1].breaksFromPrevious);
}

TEST_F(Queries, APointSitsAtTheWeightedMeanOfItsBuckets) {
    setBuckets({minuteBucket(kNoon - 120, 40, 1000), minuteBucket(kNoon - 60, 50, 2000)});
    const auto points = store.chartSeries(ThermalHistoryRange::sixHours, std::nullopt, std::nullopt, now).points;
    ASSERT_EQ(points.size(), 1u);
    // The two minutes fall in one 300 s six-hour point. It starts at the mean of noon - 120 and
    // noon - 60, ends where the later bucket ends, and averages 45 °C and 1500 rpm.
    EXPECT_EQ(points[0], (ThermalChartPoint{0, kNoon - 90.0, kNoon + 0.0, 45, 50, 40, 1500, false}));
}

TEST_F(Queries, AtEqualTimesTheArchiveBucketComesFirst) {
    setBuckets({minuteBucket(kNoon - 86400 - 900, 60)}, {archiveBucket(kNoon - 86400 - 900, 30)});
    const auto summary = store.chartSeries(ThermalHistoryRange::sevenDays, std::nullopt, std::nullopt, now).summary;
    // The minute bucket is ordered after the archive bucket with the same start, so it supplies
    // the current temperature. Coverage is 15 + 1 minutes.
    EXPECT_EQ(summary.currentTemp, 60);
    EXPECT_EQ(summary.coveredMinutes, 16);
}

TEST_F(Queries, RepeatedQueriesAgree) {
    // Demo history is a fixed set of data with many points, used here to check that queries give
    // the same result each time they run.
    const auto demo = ThermalHistoryStore::makeDemoHistory(now);
    setBuckets(demo.minute, demo.archive);
    for (auto range : kAllThermalHistoryRanges) {
        EXPECT_EQ(store.chartSeries(range, "gpu_avg", std::nullopt, now),
                  store.chartSeries(range, "gpu_avg", std::nullopt, now));
        EXPECT_EQ(store.probeSlots(range, std::nullopt, std::nullopt, now),
                  store.probeSlots(range, std::nullopt, std::nullopt, now));
    }
}

TEST_F(Queries, PreviewBucketsAreSortedTrimmedAndClean) {
    std::vector<ThermalHistoryBucket> minutes, archive;
    for (int i = 0; i < 1500; ++i) minutes.push_back(minuteBucket(kNoon - 60 * i, 50));
    for (int i = 0; i < 600; ++i) archive.push_back(archiveBucket(kNoon - 86400 - 900 * i, 50));
    // The input is given newest first and is too long. The store sorts it oldest first and keeps
    // the newest 1440 minutes and 576 archive slots.
    store.replaceBucketsForPreview(minutes, archive);
    const auto keptMinutes = store.minuteBucketsSnapshot();
    ASSERT_EQ(keptMinutes.size(), 1440u);
    EXPECT_EQ(keptMinutes.front().timestamp(), kNoon - 60 * 1439);
    EXPECT_EQ(keptMinutes.back().timestamp(), kNoon);
    const auto keptArchive = store.archiveBucketsSnapshot();
    ASSERT_EQ(keptArchive.size(), 576u);
    EXPECT_EQ(keptArchive.front().timestamp(), kNoon - 86400 - 900 * 575);
}

TEST(ThermalHistoryDemo, FollowsItsCurves) {
    const std::int64_t nowMinute = kNoon;
    // Now is 42 s past noon; the demo minutes still end on the noon minute.
    const auto demo = ThermalHistoryStore::makeDemoHistory(at(kNoon, 42000));

    // 1440 minutes less the gap from 13.8 to 19 hours ago (minutes 828 to 1140).
    ASSERT_EQ(demo.minute.size(), 1440u - 313u);
    EXPECT_EQ(demo.minute.front().timestamp(), nowMinute - 1439 * 60);
    const auto& latest = demo.minute.back();
    EXPECT_EQ(latest.timestamp(), nowMinute);
    EXPECT_DOUBLE_EQ(latest.primaryAvg(), 48.6);
    EXPECT_DOUBLE_EQ(latest.primaryMax(), 50.7);
    EXPECT_DOUBLE_EQ(latest.primaryMin(), 46.3);
    EXPECT_DOUBLE_EQ(latest.fanAvgRPM(), 2327);
    EXPECT_EQ(latest.sensorTemps().size(), 10u);
    EXPECT_EQ(latest.sensorTemp("gpu_avg"), 43.2);
    EXPECT_EQ(latest.sensorTemp("ssd_temp"), 30.9);

    for (const auto& bucket : demo.archive) {
        EXPECT_EQ(bucket.timestamp() % 900, 0);
        EXPECT_EQ(bucket.spanSeconds(), 900);
        // Archive slots start on 900 s boundaries, no newer than 87300 s (a day plus one slot)
        // before now and no older than 601200 + 900 s.
        EXPECT_LE(bucket.timestamp(), nowMinute - 87300);
        EXPECT_GE(bucket.timestamp(), nowMinute - 601200 - 900);
        EXPECT_GE(bucket.primaryAvg(), 34);
        EXPECT_LE(bucket.primaryMax(), 96.5);
    }
    // Nights (2 to 8.5 hours into each day of age) have no data.
    EXPECT_GT(demo.archive.size(), 350u);
    EXPECT_LT(demo.archive.size(), 500u);
}

}  // namespace
}  // namespace kelvane
