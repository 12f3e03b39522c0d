/*
 * Tables of doubles and their expected outputs check the formatting helpers. Halves round away
 * from zero, negative zero and tiny negatives print without a sign, and NaN or infinity prints as
 * "--". The integer conversions give an empty optional when the rounded or truncated value falls
 * outside int.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "text/NumberFormat.hpp"

using namespace kelvane;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(NumberFormat, WholeRoundsHalvesAwayFromZero) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {46.5, "47"}, {45.5, "46"}, {46.49, "46"}, {-2.5, "-3"}, {-0.4, "0"},
        {0.0, "0"},   {-0.0, "0"},  {2400.0, "2400"}, {1e20, "100000000000000000000"},
        {kNaN, "--"}, {kInf, "--"}, {-kInf, "--"},
    };
    for (const Row& row : rows) EXPECT_EQ(NumberFormat::whole(row.value).toStdString(), row.text) << row.value;
}

TEST(NumberFormat, OneDecimalRoundsHalvesAwayFromZero) {
    struct Row {
        double value;
        const char* text;
    };
    // 99.95 carries into the integer part as 100.0, and -0.04 prints as 0.0, not -0.0.
    const Row rows[] = {
        {46.25, "46.3"}, {46.0, "46.0"}, {-0.04, "0.0"}, {-1.25, "-1.3"}, {99.95, "100.0"},
        {2.45, "2.5"},   {kNaN, "--"},   {kInf, "--"},
    };
    for (const Row& row : rows) EXPECT_EQ(NumberFormat::oneDecimal(row.value).toStdString(), row.text) << row.value;
}

TEST(NumberFormat, IntegerConversionsAreRangeChecked) {
    EXPECT_EQ(NumberFormat::roundedInt(46.5), 47);
    EXPECT_EQ(NumberFormat::roundedInt(-46.5), -47);
    EXPECT_EQ(NumberFormat::truncatedInt(46.9), 46);
    EXPECT_EQ(NumberFormat::truncatedInt(-46.9), -46);
    // 2147483647.4 rounds down to the largest int. 2147483647.5 rounds up past it and
    // -2147483649.0 lies below the smallest, so both are rejected.
    EXPECT_EQ(NumberFormat::roundedInt(2147483647.4), 2147483647);
    for (double bad : {kNaN, kInf, -kInf, 3e38, 2147483647.5, -2147483649.0}) {
        EXPECT_FALSE(NumberFormat::roundedInt(bad).has_value()) << bad;
    }
    // Truncation accepts up to 2147483647.99; 2147483648.0 is the first value past the range.
    for (double bad : {kNaN, kInf, 3e38, 2147483648.0}) EXPECT_FALSE(NumberFormat::truncatedInt(bad).has_value()) << bad;
}

}  // namespace
