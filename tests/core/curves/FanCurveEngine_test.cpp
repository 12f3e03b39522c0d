/*
 * Tests the two static functions of FanCurveEngine. evaluateSpeedPercent interpolates a fan
 * fraction linearly between curve points by temperature, holding the end values outside the range.
 * smoothTargetRPM turns a desired speed into a target using a deadband, a limit on falls, min/max
 * bounds and rounding. Table-driven cases give exact expected values, and curves with distinct
 * temperatures are checked again in reverse order. Further tests cover NaN and infinite inputs,
 * the given order of equal temperatures, leaving the caller's list unchanged, and CurvePoint's
 * clamping constructor.
 */
#include "curves/FanCurveEngine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Points built field by field, so fractions outside 0...1 stay as a decoder
// would store them.
std::vector<CurvePoint> curve(std::initializer_list<std::pair<double, double>> pairs) {
    std::vector<CurvePoint> points;
    for (const auto& [t, f] : pairs) {
        // The constructor clamps the fraction (see ConstructorClampsTheFractionOnly), so it is
        // assigned afterwards to keep values like 1.5 or -0.5.
        CurvePoint p(Uuid::random(), t, 0);
        p.speedPercent = f;
        points.push_back(p);
    }
    return points;
}

const std::vector<CurvePoint> kCool = curve({{45, 0.16}, {60, 0.42}, {75, 0.74}, {85, 1.0}});

TEST(FanCurveEngine, EvaluatesPiecewiseLinearInAnyOrder) {
    struct Case {
        const char* name;
        std::vector<CurvePoint> points;
        double temperature;
        double expected;
    };
    // Worked values: 52.5 is halfway from (45, 0.16) to (60, 0.42), giving 0.29. "duplicate,
    // after" runs from (60, 0.7) to (70, 0.9): 0.7 + 0.05 * 0.2 = 0.71. At 65, 0.5 + 0.75 * 1.0 =
    // 1.25 is clamped to 1. The "within epsilon" case expects 60.00005 to count as the same
    // temperature as 60.
    const Case cases[] = {
        {"empty", {}, 30, 0},
        {"empty, NaN", {}, kNaN, 0},
        {"single below", curve({{60, 0.5}}), 20, 0.5},
        {"single at", curve({{60, 0.5}}), 60, 0.5},
        {"single above", curve({{60, 0.5}}), 100, 0.5},
        {"below first", kCool, 30, 0.16},
        {"at first", kCool, 45, 0.16},
        {"between", kCool, 52.5, 0.29},
        {"at inner point", kCool, 60, 0.42},
        {"between upper", kCool, 80, 0.87},
        {"at last", kCool, 85, 1.0},
        {"above last", kCool, 90, 1.0},
        {"-inf", kCool, -kInf, 0.16},
        {"+inf", kCool, kInf, 1.0},
        // Equal temperatures keep their given order: the first bracketing pair
        // ends at the first of them, the next segment starts at the second.
        {"duplicate, at", curve({{50, 0.2}, {60, 0.4}, {60, 0.7}, {70, 0.9}}), 60, 0.4},
        {"duplicate, after", curve({{50, 0.2}, {60, 0.4}, {60, 0.7}, {70, 0.9}}), 60.5, 0.71},
        {"duplicate swapped, at", curve({{50, 0.2}, {60, 0.7}, {60, 0.4}, {70, 0.9}}), 60, 0.7},
        {"duplicate swapped, after", curve({{50, 0.2}, {60, 0.7}, {60, 0.4}, {70, 0.9}}), 60.5, 0.425},
        {"duplicate last", curve({{50, 0.2}, {60, 0.4}, {60, 0.7}}), 60, 0.7},
        {"within epsilon", curve({{50, 0.2}, {60, 0.4}, {60.00005, 0.7}, {70, 0.9}}), 60.00002, 0.7},
        {"fraction above 1 at", curve({{50, 0.5}, {70, 1.5}}), 70, 1.0},
        {"fraction above 1 beyond", curve({{50, 0.5}, {70, 1.5}}), 80, 1.0},
        {"interpolation passes 1", curve({{50, 0.5}, {70, 1.5}}), 65, 1.0},
        {"interpolation below 1", curve({{50, 0.5}, {70, 1.5}}), 55, 0.75},
        {"negative fraction", curve({{40, -0.5}, {60, 0.5}}), 30, 0},
    };
    for (const Case& c : cases) {
        auto reversed = c.points;
        std::reverse(reversed.begin(), reversed.end());
        // The 1e-12 tolerance allows only rounding error in the interpolation.
        EXPECT_NEAR(FanCurveEngine::evaluateSpeedPercent(c.points, c.temperature), c.expected, 1e-12) << c.name;
        // Reversing moves equal temperatures too, so only distinct ones compare.
        const bool distinct = std::adjacent_find(c.points.begin(), c.points.end(), [](auto& a, auto& b) {
                                  return std::abs(a.temperature - b.temperature) < 0.001;
                              }) == c.points.end();
        if (distinct) {
            EXPECT_NEAR(FanCurveEngine::evaluateSpeedPercent(reversed, c.temperature), c.expected, 1e-12)
                << c.name << " (descending)";
        }
    }
}

// Order is 70 first, then thirty points at 60 with fractions 0.01 to 0.30, then 50. At 60 the
// first equal point (0.01) wins. At 60.5 the segment starts at the last one: 0.30 + 0.05 * (0.9 -
// 0.30) = 0.33.
TEST(FanCurveEngine, ManyEqualTemperaturesKeepTheirGivenOrder) {
    // Enough points that an unstable sort would reorder the equal ones.
    auto points = curve({{70, 0.9}});
    for (int i = 1; i <= 30; ++i) points.push_back(curve({{60, i / 100.0}})[0]);
    points.push_back(curve({{50, 0.2}})[0]);
    EXPECT_NEAR(FanCurveEngine::evaluateSpeedPercent(points, 60), 0.01, 1e-12);
    EXPECT_NEAR(FanCurveEngine::evaluateSpeedPercent(points, 60.5), 0.30 + 0.05 * 0.6, 1e-12);
}

// A NaN temperature must give the fraction of the highest-temperature point, in either order and
// still clamped to 1.
TEST(FanCurveEngine, NaNTemperatureGivesLastPointsFraction) {
    EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(kCool, kNaN), 1.0);
    auto descending = kCool;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(descending, kNaN), 1.0);
    EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(curve({{50, 0.3}, {70, 1.4}}), kNaN), 1.0);
    EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(curve({{60, 0.25}}), kNaN), 0.25);
}

TEST(FanCurveEngine, PointsThatCannotBeOrderedAreLeftOut) {
    // A NaN temperature would break the sort's ordering; an infinite one has
    // no segment to speak of. Neither may shift the rest of the curve.
    auto noisy = kCool;
    noisy.insert(noisy.begin() + 2, curve({{kNaN, 0.0}})[0]);
    noisy.push_back(curve({{-kInf, 0.9}})[0]);
    noisy.push_back(curve({{kInf, 0.0}})[0]);
    // EXPECT_EQ demands bit-identical results with and without the unusable points.
    for (double t : {30.0, 52.5, 60.0, 80.0, 90.0, kNaN})
        EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(noisy, t), FanCurveEngine::evaluateSpeedPercent(kCool, t)) << t;

    // With every point dropped, the result is 0, as for an empty curve.
    EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(curve({{kNaN, 0.5}, {kInf, 0.7}}), 50), 0);
    // A fraction that is not a number counts as the safe minimum.
    EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(curve({{50, kNaN}, {70, 1.0}}), 50), 0);
    EXPECT_EQ(FanCurveEngine::evaluateSpeedPercent(curve({{50, kNaN}, {70, 1.0}}), 60), 0);
}

TEST(FanCurveEngine, LeavesTheCallersListAlone) {
    auto descending = kCool;
    std::reverse(descending.begin(), descending.end());
    const auto before = descending;
    FanCurveEngine::evaluateSpeedPercent(descending, 50);
    EXPECT_EQ(descending, before);
}

TEST(CurvePoint, ConstructorClampsTheFractionOnly) {
    const std::pair<double, double> cases[] = {{-0.5, 0}, {0, 0}, {0.42, 0.42}, {1, 1}, {1.5, 1}, {kNaN, 0}};
    for (const auto& [given, stored] : cases) {
        // Fractions are clamped to 0...1 with NaN stored as 0, while the temperature -12.5 passes
        // through unchanged.
        const CurvePoint p(Uuid::random(), -12.5, given);
        EXPECT_EQ(p.speedPercent, stored) << given;
        EXPECT_EQ(p.temperature, -12.5);
    }
}

TEST(FanCurveEngine, SmoothsTargets) {
    struct Case {
        double desired;
        std::optional<double> previous;
        double expected;
        double minRPM = 1000;
        double maxRPM = 6000;
    };
    // Default bounds are 1000 to 6000 with a deadband of 80. Falls step by at most 350: from
    // 2000.4 the floor is 1650.4, which rounds to 1650, and from 2000.5 it is 1650.5, which rounds
    // to 1651. In the crossed case min is 3000 and max 2000, and 2000 wins. A NaN desired value
    // acts like the minimum, still fall-limited. A NaN or infinite previous target acts like none.
    const Case cases[] = {
        // Deadband of 80 around a previous target of 2000.
        {2050, 2000, 2000},
        {2079, 2000, 2000},
        {2080, 2000, 2080},
        {2081, 2000, 2081},
        {1921, 2000, 2000},
        {1920, 2000, 1920},
        {1900, 2000, 1900},
        // Falls are limited to 350 per call.
        {1650, 2000, 1650},
        {1649, 2000, 1650},
        {1500, 2000, 1650},
        {1000, 2000.4, 1650},
        {1000, 2000.5, 1651},
        // Rises beyond the deadband apply at once.
        {5000, 1500, 5000},
        // Limits and rounding, halves away from zero.
        {1234.5, std::nullopt, 1235},
        {1234.4, std::nullopt, 1234},
        {7000, std::nullopt, 6000},
        {500, std::nullopt, 1000},
        {2500, std::nullopt, 2000, 3000, 2000},  // crossed limits: the maximum wins
        {7000, 5900, 6000},
        // Values that are not numbers.
        {kNaN, std::nullopt, 1000},
        {kNaN, 2000, 1650},
        {kInf, std::nullopt, 6000},
        {-kInf, std::nullopt, 1000},
        {1500, kNaN, 1500},
        {1500, kInf, 1500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FanCurveEngine::smoothTargetRPM(c.desired, c.previous, c.minRPM, c.maxRPM, 80), c.expected)
            << "desired " << c.desired << " previous " << (c.previous ? *c.previous : -1);
    }
}

// Each call falls by at most 350: nine calls reach 1850 and the tenth lands exactly on 1500. The
// cap of 100 calls ends the loop if the target ever stops moving.
TEST(FanCurveEngine, FallFrom5000To1500TakesTenCalls) {
    double target = 5000;
    int calls = 0;
    while (target != 1500 && calls < 100) {
        target = FanCurveEngine::smoothTargetRPM(1500, target, 1000, 6000, 80);
        ++calls;
    }
    EXPECT_EQ(calls, 10);
}

}  // namespace
}  // namespace kelvane
