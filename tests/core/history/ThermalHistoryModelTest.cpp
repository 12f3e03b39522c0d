/*
 * Tests for the history value types: the time ranges and display modes with their raw strings and
 * JSON conversion, and how a bucket cleans up its inputs. It checks span, temperature and speed
 * rounding, the cap and range limits on sensor ids, the rule the accessors use to pick between a
 * sensor and the primary values, the minute weight, and the empty summary and slot results.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HistoryTestSupport.hpp"
#include "history/ThermalHistoryDisplayMode.hpp"
#include "history/ThermalHistoryRange.hpp"
#include "history/ThermalProbeSlot.hpp"
#include "history/ThermalRangeSummary.hpp"

namespace kelvane {
namespace {

using test::minuteBucket;

TEST(ThermalHistoryRange, ConstantsAndRawValues) {
    struct Row {
        ThermalHistoryRange range;
        const char* raw;
        double duration;
        int chartPoints;
        int probeSlots;
    };
    // Probe slot widths follow from these rows: 3600 / 30 = 120 s, 21600 / 36 = 600 s, 86400 / 48
    // = 1800 s and 604800 / 56 = 10800 s.
    const Row rows[] = {
        {ThermalHistoryRange::oneHour, "1h", 3600, 60, 30},
        {ThermalHistoryRange::sixHours, "6h", 21600, 72, 36},
        {ThermalHistoryRange::twentyFourHours, "24h", 86400, 72, 48},
        {ThermalHistoryRange::sevenDays, "7d", 604800, 84, 56},
    };
    ASSERT_EQ(kAllThermalHistoryRanges.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(kAllThermalHistoryRanges[i], row.range);
        EXPECT_EQ(rawValue(row.range), row.raw);
        EXPECT_EQ(thermalHistoryRangeFromRaw(row.raw), row.range);
        EXPECT_EQ(durationSeconds(row.range), row.duration);
        EXPECT_EQ(maxChartPoints(row.range), row.chartPoints);
        EXPECT_EQ(probeSlotCount(row.range), row.probeSlots);
        EXPECT_EQ(nlohmann::json(row.range), row.raw);
        EXPECT_EQ(nlohmann::json(row.raw).get<ThermalHistoryRange>(), row.range);
    }
    // Parsing raw strings is exact and case-sensitive, so "1H" and "7D" are rejected just like an
    // unknown "12h".
    for (const char* bad : {"12h", "1H", "", "7D"}) EXPECT_EQ(thermalHistoryRangeFromRaw(bad), std::nullopt) << bad;
    // JSON decoding does not give nullopt for an unknown string; it throws a nlohmann exception.
    EXPECT_THROW(nlohmann::json("12h").get<ThermalHistoryRange>(), nlohmann::json::exception);
}

TEST(ThermalHistoryDisplayMode, RawValues) {
    ASSERT_EQ(kAllThermalHistoryDisplayModes.size(), 2u);
    EXPECT_EQ(kAllThermalHistoryDisplayModes[0], ThermalHistoryDisplayMode::wave);
    EXPECT_EQ(rawValue(ThermalHistoryDisplayMode::wave), "wave");
    EXPECT_EQ(rawValue(ThermalHistoryDisplayMode::probe), "probe");
    EXPECT_EQ(thermalHistoryDisplayModeFromRaw("probe"), ThermalHistoryDisplayMode::probe);
    EXPECT_EQ(thermalHistoryDisplayModeFromRaw("Wave"), std::nullopt);
    EXPECT_EQ(nlohmann::json(ThermalHistoryDisplayMode::probe), "probe");
}

TEST(ThermalHistoryBucket, NormalisesSpanTemperaturesAndSpeed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        int span;
        double temperature;
        double fan;
        int expectedSpan;
        double expectedTemperature;
        double expectedFan;
    };
    const Row rows[] = {
        {0, 47.25, 1234.5, 60, 47.3, 1235},  {45, 47.24, -20, 60, 47.2, 0},   {900, nan, nan, 900, 0, 0},
        {60, inf, inf, 60, 0, 0},            {120, -inf, -inf, 120, 0, 0},    {60, -3.35, 0.4, 60, -3.4, 0},
        {60, 1e308, 3e38, 60, 1e308, 3e38},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.span << " " << row.temperature << " " << row.fan);
        const ThermalHistoryBucket bucket(7, row.span, row.temperature, row.temperature, row.temperature, row.fan, {});
        EXPECT_EQ(bucket.timestamp(), 7);
        EXPECT_EQ(bucket.spanSeconds(), row.expectedSpan);
        EXPECT_DOUBLE_EQ(bucket.primaryAvg(), row.expectedTemperature);
        EXPECT_DOUBLE_EQ(bucket.primaryMax(), row.expectedTemperature);
        EXPECT_DOUBLE_EQ(bucket.primaryMin(), row.expectedTemperature);
        EXPECT_DOUBLE_EQ(bucket.fanAvgRPM(), row.expectedFan);
    }
}

TEST(ThermalHistoryBucket, KeepsTheFirstTwelveSensorIdsWithinRange) {
    std::map<std::string, double> fourteen;
    // Ids are zero-padded so that string order matches number order; the first twelve in that
    // order are kept and s13 and s14 are dropped.
    for (int i = 1; i <= 14; ++i) fourteen[(i < 10 ? "s0" : "s") + std::to_string(i)] = 50;
    const auto kept = minuteBucket(0, 50, 0, fourteen).sensorTemps();
    ASSERT_EQ(kept.size(), 12u);
    EXPECT_EQ(kept.front().first, "s01");
    EXPECT_EQ(kept.back().first, "s12");

    // A value dropped among the first twelve does not let the thirteenth in.
    std::map<std::string, double> thirteen;
    for (int i = 1; i <= 13; ++i) thirteen[(i < 10 ? "s0" : "s") + std::to_string(i)] = 50;
    // 131 °C is out of range, so s03 is dropped, but the cap is applied before the range check, so
    // s13 still gets no place.
    thirteen["s03"] = 131;
    const auto bucket = minuteBucket(0, 50, 0, thirteen);
    EXPECT_EQ(bucket.sensorTemps().size(), 11u);
    EXPECT_FALSE(bucket.sensorTemp("s03"));
    EXPECT_FALSE(bucket.sensorTemp("s13"));

    // The range is 0 to 130 °C inclusive, checked before rounding, so 130.04 is dropped rather
    // than kept as 130.0. Negative and NaN values are dropped, and 47.25 is kept as 47.3.
    const std::map<std::string, double> edges = {{"a_zero", 0},      {"b_top", 130},    {"c_over", 130.04},
                                                 {"d_below", -0.1},  {"e_nan", NAN},    {"f_round", 47.25}};
    const ThermalHistoryBucket::SensorTemps expected = {{"a_zero", 0}, {"b_top", 130}, {"f_round", 47.3}};
    EXPECT_EQ(minuteBucket(0, 50, 0, edges).sensorTemps(), expected);
}

TEST(ThermalHistoryBucket, SensorRuleOfTheAccessors) {
    const ThermalHistoryBucket plain(0, 60, 50, 60, 40, 1000, {{"soc_die", 45}});
    const ThermalHistoryBucket withPeak(0, 60, 50, 60, 40, 1000, {{"cpu_peak", 58}});
    struct Row {
        const ThermalHistoryBucket* bucket;
        std::optional<std::string_view> id;
        std::optional<double> average, peak, minimum;
    };
    // A missing id, an empty id, "primary", or "cpu_peak" on a bucket without that sensor all give
    // the primary average, peak and minimum. With a cpu_peak sensor only the average uses it. Any
    // other sensor id gives its own value for all three. An unknown id, or "Primary" with a
    // different case, gives nothing.
    const Row rows[] = {
        {&plain, std::nullopt, 50, 60, 40},   {&plain, "", 50, 60, 40},
        {&plain, "primary", 50, 60, 40},      {&plain, "cpu_peak", 50, 60, 40},
        {&withPeak, "cpu_peak", 58, 60, 40},  {&plain, "soc_die", 45, 45, 45},
        {&plain, "gpu_avg", std::nullopt, std::nullopt, std::nullopt},
        {&plain, "Primary", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id ? std::string(*row.id) : "absent");
        EXPECT_EQ(row.bucket->temperature(row.id), row.average);
        EXPECT_EQ(row.bucket->peakTemperature(row.id), row.peak);
        EXPECT_EQ(row.bucket->minTemperature(row.id), row.minimum);
    }
}

TEST(ThermalHistoryBucket, MinuteWeight) {
    // The weight is the span in whole minutes, with at least 1: 119 s gives 1, and a span of 0 is
    // first raised to 60.
    const std::pair<int, int> rows[] = {{900, 15}, {60, 1}, {119, 1}, {120, 2}, {0, 1}};
    for (const auto& [span, weight] : rows)
        EXPECT_EQ(ThermalHistoryBucket(0, span, 0, 0, 0, 0, {}).minuteWeight(), weight) << span;
}

TEST(ThermalHistoryResults, EmptySummaryAndSlotData) {
    const auto empty = ThermalRangeSummary::empty();
    EXPECT_FALSE(empty.currentTemp || empty.avgTemp || empty.peakTemp || empty.minTemp || empty.peakTimestamp ||
                 empty.avgRPM);
    EXPECT_EQ(empty.coveredMinutes, 0);
    EXPECT_EQ(empty.pointCount, 0);
    ThermalProbeSlot slot;
    EXPECT_FALSE(slot.hasData());
    // hasData depends on avgTemp alone; setting it is enough to make the slot count as having
    // data.
    slot.avgTemp = 40;
    EXPECT_TRUE(slot.hasData());
}

}  // namespace
}  // namespace kelvane
