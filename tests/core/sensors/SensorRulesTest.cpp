/*
 * Unit tests for the pure sensor rules: the plausibility bounds, the per-prefix caps on discovered
 * keys, key selection through a reader callback, the mapping of SMC keys and HID product names to
 * categories, the summary and hottest-core computations, and the TemperatureReading JSON form.
 * FakeKeys supplies the reader and records every key it is asked for. This lets selection tests
 * check both which keys are kept and which keys are read at all.
 */
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "sensors/SensorAggregation.hpp"
#include "sensors/TemperatureKeyDiscovery.hpp"
#include "sensors/TemperatureReading.hpp"

namespace kelvane {
namespace {

// Non-finite inputs used to check that plausibility and summaries reject them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both bounds are exclusive: 10.0 and 125.0 fail, while 10.0001 and 124.999 pass.
TEST(PlausibleTemperature, BoundsAreExcludedAndNonFiniteIsRejected) {
    const std::vector<std::pair<double, bool>> cases = {
        {10.0, false}, {10.0001, true}, {50.0, true},  {124.999, true}, {125.0, false},
        {-40.0, false}, {200.0, false}, {kNaN, false}, {kInf, false},   {-kInf, false},
    };
    for (const auto& [value, plausible] : cases) EXPECT_EQ(isPlausibleTemperature(value), plausible) << value;
}

// The cap depends on the first two characters only and is case-sensitive, so "tp01" has none. Keys
// shorter than two characters have none, while "Tp" alone already gets 10.
TEST(TemperatureKeyCap, FollowsTheKeysFirstTwoCharacters) {
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"Tp01", 10}, {"TC0P", 10}, {"Tg05", 6},  {"TG0P", 6},  {"TP0a", 4},  {"Te05", 4},
        {"Tm0P", 4},  {"TM0P", 4},  {"TH0a", 3},  {"TB1T", 3},  {"TW0P", 3},  {"TA0P", 3},
        {"Ts0P", 3},  {"TVD0", 3},  {"TJUN", std::nullopt}, {"tp01", std::nullopt},
        {"Tx00", std::nullopt}, {"T", std::nullopt}, {"", std::nullopt}, {"Tp", 10},
    };
    for (const auto& [key, cap] : cases) EXPECT_EQ(temperatureKeyCap(key), cap) << key;
}

// A fake key table for discovery: key -> decoded value, or no value for a key
// whose read fails. Records which keys were read.
struct FakeKeys {
    // A key missing from the map reads as a failure, just like a key mapped to no value.
    std::map<std::string, std::optional<double>> values;
    std::vector<std::string> reads;

    TemperatureKeyReader reader() {
        // The lambda captures this, so the FakeKeys object must outlive the reader it returns.
        return [this](const std::string& key) -> std::optional<double> {
            reads.push_back(key);
            const auto it = values.find(key);
            return it == values.end() ? std::nullopt : it->second;
        };
    }
};

// Pads to two digits: ("TC", 3) gives "TC03", and ("TC", 10) gives "TC10".
std::string numbered(const std::string& prefix, int i) {
    return prefix + (i < 10 ? "0" : "") + std::to_string(i);
}

// Eleven TC keys read 40 to 50, all plausible. The cap of 10 keeps the first ten in candidate
// order.
TEST(TemperatureKeySelection, CapKeepsTheFirstPlausibleKeysAndStopsReading) {
    FakeKeys keys;
    std::vector<std::string> candidates;
    for (int i = 0; i < 11; ++i) {
        candidates.push_back(numbered("TC", i));
        keys.values[candidates.back()] = 40.0 + i;
    }
    const auto kept = selectTemperatureKeys(candidates, keys.reader());
    EXPECT_EQ(kept, std::vector<std::string>(candidates.begin(), candidates.begin() + 10));
    EXPECT_EQ(keys.reads.size(), 10u) << "the eleventh key must not be read once the cap is full";
}

// TB1T and TB2T sit exactly on the bounds and TB3T is NaN, so none of them count. After TB4T, TB5T
// and TB6T fill the cap of three, TB7T is never read, giving seven reads.
TEST(TemperatureKeySelection, RejectedKeysDoNotUseThePrefixCap) {
    FakeKeys keys;
    // "TB" has room for three; a failed read, an unknown type (no value) and
    // implausible values must leave that room to later keys.
    keys.values = {{"TB0T", std::nullopt}, {"TB1T", 10.0}, {"TB2T", 125.0}, {"TB3T", kNaN},
                   {"TB4T", 30.0},         {"TB5T", 31.0}, {"TB6T", 32.0},  {"TB7T", 33.0}};
    const std::vector<std::string> candidates = {"TB0T", "TB1T", "TB2T", "TB3T", "TB4T", "TB5T", "TB6T", "TB7T"};
    EXPECT_EQ(selectTemperatureKeys(candidates, keys.reader()), (std::vector<std::string>{"TB4T", "TB5T", "TB6T"}));
    EXPECT_EQ(keys.reads, std::vector<std::string>(candidates.begin(), candidates.begin() + 7));
}

// TJUN and Tz00 have no cap, so they are skipped without a read. TCHP counts under the TC prefix
// and TV0R under TV.
TEST(TemperatureKeySelection, UncappedPrefixesAreNeverReadAndOrderIsKept) {
    FakeKeys keys;
    keys.values = {{"TJUN", 50.0}, {"TA0P", 30.0}, {"Tp01", 60.0}, {"TCHP", 40.0}, {"Tz00", 45.0}, {"TV0R", 35.0}};
    const std::vector<std::string> candidates = {"TA0P", "TJUN", "Tp01", "Tz00", "TCHP", "TV0R"};
    EXPECT_EQ(selectTemperatureKeys(candidates, keys.reader()),
              (std::vector<std::string>{"TA0P", "Tp01", "TCHP", "TV0R"}));
    EXPECT_EQ(keys.reads, (std::vector<std::string>{"TA0P", "Tp01", "TCHP", "TV0R"}));
}

// There are 14 families of 12 keys each, and the caps add up to 10+10+6+6+4+4+4+4+3+3+3+3+3+3 =
// 66. That sum must equal kMaxDiscoveredTemperatureKeys.
TEST(TemperatureKeySelection, AllFamiliesFullKeepSixtySixKeys) {
    FakeKeys keys;
    std::vector<std::string> candidates;
    for (const char* prefix : {"Tp", "TC", "Tg", "TG", "TP", "Te", "Tm", "TM", "TH", "TB", "TW", "TA", "Ts", "TV"}) {
        for (int i = 0; i < 12; ++i) {
            candidates.push_back(numbered(prefix, i));
            keys.values[candidates.back()] = 50.0;
        }
    }
    EXPECT_EQ(selectTemperatureKeys(candidates, keys.reader()).size(),
              static_cast<std::size_t>(kMaxDiscoveredTemperatureKeys));
}

// A key's cap and its category are separate. TC1C, TG1P and TV0R each have a cap but no bucket,
// while TCHP and TCMb go to power rather than CPU despite their TC prefix.
TEST(SMCKeyBucket, RulesApplyInOrderAndCaseSensitively) {
    using C = SensorCategory;
    const std::vector<std::pair<std::string, std::optional<C>>> cases = {
        {"Tp01", C::cpu},     {"TC0P", C::cpu},     {"TC0D", C::cpu},       {"TC0E", C::cpu},
        {"TC0F", C::cpu},     {"TC0C", C::cpu},     {"TC1C", std::nullopt}, {"TCXC", std::nullopt},
        {"Tg05", C::gpu},     {"TG0P", C::gpu},     {"TG0D", C::gpu},       {"TG1P", std::nullopt},
        {"TP0a", C::soc},     {"Te05", C::soc},     {"TJUN", std::nullopt}, {"Tm0P", C::memory},
        {"TM0P", C::memory},  {"TM1P", std::nullopt}, {"TH0a", C::storage}, {"TB1T", C::battery},
        {"TVD0", C::power},   {"TCHP", C::power},   {"TCMb", C::power},     {"TV0R", std::nullopt},
        {"TW0P", C::wireless}, {"TA0P", C::enclosure}, {"Ts0P", C::enclosure}, {"tp01", std::nullopt},
    };
    for (const auto& [key, bucket] : cases) EXPECT_EQ(bucketForSMCKey(key), bucket) << key;
}

// Matching ignores case, as "PMU TDIE3" shows. Rule order decides overlaps: "CPU tdie" is SoC, not
// CPU, and "Battery tdev" is battery even though "tdev" alone means CPU.
TEST(HIDProductBucket, PiecesAreFoundInLowerCaseInRuleOrder) {
    using C = SensorCategory;
    const std::vector<std::pair<std::string, std::optional<C>>> cases = {
        {"PMU tdie1", C::soc},          {"PMU TDIE3", C::soc},      {"CPU tdie", C::soc},
        {"NAND CH0 temp", C::storage},  {"ssd0", C::storage},       {"gas gauge battery", C::battery},
        {"Battery tdev", C::battery},   {"PMU tdev1", C::cpu},      {"pACC CPU core", C::cpu},
        {"PMU TP3w", std::nullopt},     {"", std::nullopt},         {"eACC MTR Temp Sensor0", std::nullopt},
    };
    for (const auto& [name, bucket] : cases) EXPECT_EQ(bucketForHIDProduct(name), bucket) << name;
}

// Core keys cover the Tp, TC, TP and Tg families, including TC1C and TCHP, which have no CPU
// bucket. TG and the other families do not count.
TEST(CoreKey, CountsEveryKeptCoreFamilyButNotTG) {
    for (const char* key : {"Tp01", "TC0P", "TC1C", "TCHP", "TP0a", "Tg05"}) EXPECT_TRUE(countsAsCoreKey(key)) << key;
    for (const char* key : {"TG0P", "Te05", "Tm0P", "TH0a", "TA0P"}) EXPECT_FALSE(countsAsCoreKey(key)) << key;
}

std::vector<std::string> idsOf(const std::vector<TemperatureReading>& readings) {
    std::vector<std::string> ids;
    for (const auto& r : readings) ids.push_back(r.id);
    return ids;
}

// Worked values: CPU uses Tp01 70, TC0P 66 and Tp09 62, giving a peak of 70 and a mean of 66. GPU
// is (56+58)/2=57, SoC (50+52)/2=51, memory (44+46)/2=45, and power (41+43)/2=42.
TEST(SummarizeTemperatures, EveryBucketGivesItsReadingInFixedOrder) {
    using C = SensorCategory;
    // Listed out of order on purpose; the summaries come in their fixed order.
    const std::vector<RawTemperature> smc = {{"TA0P", 30}, {"TW0P", 40}, {"TVD0", 41}, {"TB1T", 32}, {"TH0a", 38},
                                             {"TM0P", 44}, {"Tm0P", 46}, {"TP0a", 50}, {"Te05", 52}, {"TG0P", 56},
                                             {"Tg05", 58}, {"TC0P", 66}, {"Tp01", 70}, {"Tp09", 62}, {"TCHP", 43}};
    const std::vector<TemperatureReading> expected = {
        {"cpu_peak", "CPU Peak", C::cpu, 70, 3},
        {"cpu_avg", "CPU Average", C::cpu, 66, 3},
        {"gpu_avg", "GPU Core", C::gpu, 57, 2},
        {"soc_die", "SoC / PMU Die", C::soc, 51, 2},
        {"memory_avg", "Unified Memory", C::memory, 45, 2},
        {"ssd_temp", "SSD / NAND", C::storage, 38, 1},
        {"battery_temp", "Battery", C::battery, 32, 1},
        {"power_supply", "Power Supply", C::power, 42, 2},
        {"wifi_temp", "Wi-Fi Module", C::wireless, 40, 1},
        {"enclosure_temp", "Chassis / Palm Rest", C::enclosure, 30, 1},
    };
    EXPECT_EQ(summarizeTemperatures(smc, {}), expected);
}

TEST(SummarizeTemperatures, CpuPeakIsTheLargestAndAverageTheMean) {
    // The peak is the largest value, 80, and the average is (60+70+80)/3=70; both use all three
    // samples.
    const auto readings = summarizeTemperatures({{"Tp01", 60}, {"Tp02", 70}, {"Tp03", 80}}, {});
    ASSERT_EQ(idsOf(readings), (std::vector<std::string>{"cpu_peak", "cpu_avg"}));
    EXPECT_DOUBLE_EQ(readings[0].celsius, 80);
    EXPECT_DOUBLE_EQ(readings[1].celsius, 70);
    EXPECT_EQ(readings[0].sampleCount, 3);
    EXPECT_EQ(readings[1].sampleCount, 3);
}

TEST(SummarizeTemperatures, SoCStandsInForAnEmptyCpuBucket) {
    // "PMU TP3w" matches no rule and is dropped. The two tdie values, 50 and 60, go to SoC and
    // also fill the empty CPU bucket: a peak of 60 and a mean of 55.
    const auto readings = summarizeTemperatures({}, {{"PMU tdie1", 50}, {"PMU tdie2", 60}, {"PMU TP3w", 90}});
    const std::vector<TemperatureReading> expected = {
        {"cpu_peak", "CPU Peak", SensorCategory::cpu, 60, 2},
        {"cpu_avg", "CPU Average", SensorCategory::cpu, 55, 2},
        {"soc_die", "SoC / PMU Die", SensorCategory::soc, 55, 2},
    };
    EXPECT_EQ(readings, expected);
}

TEST(SummarizeTemperatures, CpuBucketIsPreferredAndHidValuesJoinSmcValues) {
    // HID PMU tdev1 at 80 joins Tp01 at 60 in the CPU bucket, giving a peak of 80 and a mean of
    // 70. TP0a at 95 is SoC, so it never becomes the CPU peak. The storage value is (40+44)/2=42
    // from two HID names.
    const auto readings = summarizeTemperatures({{"Tp01", 60}, {"TP0a", 95}},
                                                {{"PMU tdev1", 80}, {"NAND CH0 temp", 40}, {"SSD", 44}});
    ASSERT_EQ(idsOf(readings), (std::vector<std::string>{"cpu_peak", "cpu_avg", "soc_die", "ssd_temp"}));
    EXPECT_DOUBLE_EQ(readings[0].celsius, 80);
    EXPECT_EQ(readings[0].sampleCount, 2);
    EXPECT_DOUBLE_EQ(readings[1].celsius, 70);
    EXPECT_DOUBLE_EQ(readings[2].celsius, 95);
    EXPECT_DOUBLE_EQ(readings[3].celsius, 42);
    EXPECT_EQ(readings[3].sampleCount, 2);
}

TEST(SummarizeTemperatures, NothingPlausibleOrKnownGivesNoReadings) {
    EXPECT_TRUE(summarizeTemperatures({}, {}).empty());
    // Every input is rejected: 10 and 125 sit on the bounds, TJUN and TG1P have no bucket, NaN and
    // infinity are implausible, and "PMU TP3w" matches no rule.
    EXPECT_TRUE(summarizeTemperatures({{"Tp01", 10.0}, {"TC0P", 125.0}, {"TJUN", 50}, {"TG1P", 50}},
                                      {{"PMU tdie1", kNaN}, {"gas gauge battery", kInf}, {"PMU TP3w", 50}})
                    .empty());
}

TEST(HottestCoreSummary, TakesTheLargestCoreLikeSummary) {
    using C = SensorCategory;
    EXPECT_EQ(hottestCoreSummary({}), std::nullopt);
    EXPECT_EQ(hottestCoreSummary({{"ssd_temp", "SSD / NAND", C::storage, 99, 1}}), std::nullopt);
    // cpu_avg at 90 and the battery at 99 are both passed over, so 75 from gpu_avg beats cpu_peak
    // at 70 and soc_die at 72.
    EXPECT_EQ(hottestCoreSummary({{"cpu_peak", "CPU Peak", C::cpu, 70, 1},
                                  {"cpu_avg", "CPU Average", C::cpu, 90, 1},
                                  {"gpu_avg", "GPU Core", C::gpu, 75, 1},
                                  {"soc_die", "SoC / PMU Die", C::soc, 72, 1},
                                  {"battery_temp", "Battery", C::battery, 99, 1}}),
              75.0);
}

TEST(TemperatureReadingRecord, EqualityIncludesSampleCount) {
    const TemperatureReading a{"cpu_peak", "CPU Peak", SensorCategory::cpu, 70, 3};
    TemperatureReading b = a;
    EXPECT_EQ(a, b);
    // Only sampleCount differs here, and that alone makes the two records unequal.
    b.sampleCount = 4;
    EXPECT_NE(a, b);
}

TEST(TemperatureReadingRecord, JsonRoundTripAndStrictDecoding) {
    const TemperatureReading reading{"ssd_temp", "SSD / NAND", SensorCategory::storage, 41.5, 2};
    const nlohmann::json encoded = reading;
    EXPECT_EQ(encoded, nlohmann::json::parse(
                           R"({"id":"ssd_temp","name":"SSD / NAND","category":"storage","celsius":41.5,"sampleCount":2})"));
    EXPECT_EQ(encoded.get<TemperatureReading>(), reading);

    // Unknown extra fields are ignored when decoding, but a missing field, an unknown category
    // string or a non-integer count each throws.
    nlohmann::json extra = encoded;
    extra["unit"] = "C";
    EXPECT_EQ(extra.get<TemperatureReading>(), reading);

    for (const char* key : {"id", "name", "category", "celsius", "sampleCount"}) {
        nlohmann::json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<TemperatureReading>(), nlohmann::json::exception) << key;
    }
    nlohmann::json badCategory = encoded;
    badCategory["category"] = "fan";
    EXPECT_THROW(badCategory.get<TemperatureReading>(), nlohmann::json::exception);
    nlohmann::json fractionalCount = encoded;
    fractionalCount["sampleCount"] = 2.5;
    EXPECT_THROW(fractionalCount.get<TemperatureReading>(), nlohmann::json::exception);
}

TEST(SensorCategoryRaw, RoundTripsEveryCaseAndRejectsOthers) {
    const std::vector<std::string> raws = {"cpu", "gpu", "soc", "memory", "storage",
                                           "battery", "power", "wireless", "enclosure"};
    // kAllSensorCategories must list the categories in the same order as raws, one raw string per
    // case.
    ASSERT_EQ(raws.size(), kAllSensorCategories.size());
    for (std::size_t i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(rawValue(kAllSensorCategories[i]), raws[i]);
        EXPECT_EQ(sensorCategoryFromRaw(raws[i]), kAllSensorCategories[i]);
    }
    // Parsing is case-sensitive and has no default, so "CPU" and the empty string give no
    // category.
    EXPECT_EQ(sensorCategoryFromRaw("CPU"), std::nullopt);
    EXPECT_EQ(sensorCategoryFromRaw(""), std::nullopt);
}

}  // namespace
}  // namespace kelvane
