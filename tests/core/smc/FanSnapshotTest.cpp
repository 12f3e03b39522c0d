/*
 * Checks FanSnapshot's derived values and its JSON form. A helper builds a snapshot with a fixed
 * id, name, mode and mode key, so that only the speeds vary between cases. The tests read the
 * clamped speed range, the progress fraction and the speed for a given fraction. They also
 * round-trip a snapshot through nlohmann::json, expecting every field to be required and
 * out-of-range values to be rejected.
 */
#include "smc/FanSnapshot.hpp"

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kelvane {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The target speed mirrors the actual speed, so only the three speed arguments differ between
// cases.
FanSnapshot fan(double actual, double minimum, double maximum) {
    FanSnapshot f;
    f.id = 0;
    f.name = "Fan 1";
    f.actualRPM = actual;
    f.minRPM = minimum;
    f.maxRPM = maximum;
    f.targetRPM = actual;
    f.mode = FanMode::auto_;
    f.modeKey = "F0Md";
    return f;
}

TEST(FanSnapshotTest, SafeRange) {
    const struct {
        double minimum, maximum, safeMin, safeMax;
    } cases[] = {
        {1200, 6000, 1200, 6000},
        {-10, 6000, 1200, 6000},
        {nan, 6000, 1200, 6000},
        {6500, 6000, 6500, 7500},  // the fallback maximum is not above the minimum
        {5500, nan, 5500, 6500},
        {1000, inf, 1000, 6000},
        {0, 0, 0, 6000},
    };
    // Per the table, a negative or NaN minimum becomes 1200 and an unusable maximum becomes 6000.
    // When 6000 would not exceed the minimum, the maximum becomes minimum plus 1000, so a minimum
    // of 5500 gives 6500.
    for (const auto& c : cases) {
        const FanSnapshot f = fan(2000, c.minimum, c.maximum);
        EXPECT_EQ(f.safeMinRPM(), c.safeMin) << c.minimum << ' ' << c.maximum;
        EXPECT_EQ(f.safeMaxRPM(), c.safeMax) << c.minimum << ' ' << c.maximum;
    }
}

TEST(FanSnapshotTest, ProgressAndSpeedForFraction) {
    const FanSnapshot f = fan(1200, 1200, 6000);
    // Progress is (actual − safeMin) / span, clamped to 0..1. With a range of 1200..6000, an
    // actual of 3600 gives 2400 / 4800 = 0.5, and 9000 clamps to 1.
    EXPECT_EQ(f.normalizedProgress(), 0);
    EXPECT_EQ(fan(3600, 1200, 6000).normalizedProgress(), 0.5);
    EXPECT_EQ(fan(9000, 1200, 6000).normalizedProgress(), 1);
    EXPECT_EQ(fan(nan, 1200, 6000).normalizedProgress(), 0);
    // A span of 1 or less divides by 1.
    EXPECT_EQ(fan(1200.25, 1200, 1200.5).normalizedProgress(), 0.25);

    // rpm(fraction) maps back into the safe range: 1200 + 0.5 × 4800 = 3600. Fractions outside
    // 0..1 clamp, but NaN and infinity give the minimum rather than the maximum.
    EXPECT_EQ(f.rpm(0.5), 3600);
    EXPECT_EQ(f.rpm(2), 6000);
    EXPECT_EQ(f.rpm(-1), 1200);
    EXPECT_EQ(f.rpm(nan), 1200);
    EXPECT_EQ(f.rpm(inf), 1200);
    EXPECT_EQ(fan(0, 1000, 1001).rpm(0.5), 1001);  // 1000.5 rounds away from zero
}

TEST(FanSnapshotTest, JsonRoundTripAndStrictDecoding) {
    FanSnapshot f = fan(2150.5, 1200, 6000);
    f.id = 1;
    f.mode = FanMode::legacyForced;
    f.modeKey = "FS! ";
    const nlohmann::json j = f;
    // The mode serializes as its number, and legacyForced is 2.
    EXPECT_EQ(j.at("mode"), 2);
    EXPECT_EQ(j.get<FanSnapshot>(), f);

    // Every field is required, so dropping any one of them makes decoding throw.
    for (const char* key : {"id", "name", "actualRPM", "minRPM", "maxRPM", "targetRPM", "mode", "modeKey"}) {
        nlohmann::json missing = j;
        missing.erase(key);
        EXPECT_THROW(missing.get<FanSnapshot>(), nlohmann::json::exception) << key;
    }
    // The mode must be a whole number of a known value; a float or a numeric string is refused,
    // not converted.
    for (const nlohmann::json& badMode : {nlohmann::json(4), nlohmann::json(-2), nlohmann::json(1.5), nlohmann::json("1")}) {
        nlohmann::json bad = j;
        bad["mode"] = badMode;
        EXPECT_THROW(bad.get<FanSnapshot>(), nlohmann::json::exception) << badMode;
    }
    nlohmann::json hugeId = j;
    // An id of 2^40 is refused rather than cut down.
    hugeId["id"] = 1LL << 40;
    EXPECT_THROW(hugeId.get<FanSnapshot>(), nlohmann::json::exception);
}

}  // namespace
}  // namespace kelvane
