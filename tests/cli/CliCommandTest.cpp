#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliCommand.hpp"

namespace kelvane {
namespace {

using Kind = CliCommand::Kind;

CliCommand make(Kind kind, std::int64_t fanIndex = 0, double rpm = 0, int usageExit = 0) {
    CliCommand command;
    command.kind = kind;
    command.fanIndex = fanIndex;
    command.rpm = rpm;
    command.usageExitStatus = usageExit;
    return command;
}

const CliCommand kBadSet = make(Kind::usage, 0, 0, 1);
const CliCommand kUnknown = make(Kind::usage, 0, 0, 0);

struct ParseCase {
    std::vector<std::string> args;
    CliCommand expected;
};

TEST(CliCommandTest, CommandLinesChooseTheirCommand) {
    const std::vector<ParseCase> cases = {
        {{}, make(Kind::status)},
        {{"status"}, make(Kind::status)},
        {{"status", "extra", "words"}, make(Kind::status)},
        {{"sensors"}, make(Kind::sensors)},
        {{"ping", "x"}, make(Kind::ping)},
        {{"auto", "now"}, make(Kind::auto_)},
        // Names are case-sensitive; anything unknown is the help text, exit 0.
        {{"Status"}, kUnknown},
        {{"AUTO"}, kUnknown},
        {{""}, kUnknown},
        {{"--help"}, kUnknown},
        {{"help", "set"}, kUnknown},
        // set <rpm>
        {{"set", "2500"}, make(Kind::setAllFans, 0, 2500)},
        {{"set", "0"}, make(Kind::setAllFans, 0, 0)},
        {{"set", "20000"}, make(Kind::setAllFans, 0, 20000)},
        {{"set", "+1800.25"}, make(Kind::setAllFans, 0, 1800.25)},
        {{"set", "2.5e3"}, make(Kind::setAllFans, 0, 2500)},
        {{"set", "0x10"}, make(Kind::setAllFans, 0, 16)},
        {{"set", ".5"}, make(Kind::setAllFans, 0, 0.5)},
        {{"set", "-5"}, kBadSet},
        {{"set", "20001"}, kBadSet},
        {{"set", "20000.000001"}, kBadSet},
        {{"set", "abc"}, kBadSet},
        {{"set", "2500rpm"}, kBadSet},
        {{"set", " 2500"}, kBadSet},
        {{"set", "2500 "}, kBadSet},
        {{"set", std::string("2500\0" "9", 6)}, kBadSet},
        {{"set", ""}, kBadSet},
        {{"set", "+"}, kBadSet},
        {{"set", "+-5"}, kBadSet},
        {{"set", "--5"}, kBadSet},
        {{"set", "0x"}, kBadSet},
        {{"set", "0x-1"}, kBadSet},
        {{"set", "nan"}, kBadSet},
        {{"set", "-nan"}, kBadSet},
        {{"set", "inf"}, kBadSet},
        {{"set", "infinity"}, kBadSet},
        {{"set", "1e400"}, kBadSet},
        {{"set", "1e308"}, kBadSet},
        {{"set"}, kBadSet},
        // set <idx> <rpm>
        {{"set", "1", "2500.5"}, make(Kind::setFan, 1, 2500.5)},
        {{"set", "-1", "2000"}, make(Kind::setFan, -1, 2000)},
        {{"set", "+2", "1500"}, make(Kind::setFan, 2, 1500)},
        {{"set", "007", "1500"}, make(Kind::setFan, 7, 1500)},
        {{"set", "9223372036854775807", "1500"},
         make(Kind::setFan, std::numeric_limits<std::int64_t>::max(), 1500)},
        {{"set", "-9223372036854775808", "1500"},
         make(Kind::setFan, std::numeric_limits<std::int64_t>::min(), 1500)},
        {{"set", "9223372036854775808", "1500"}, kBadSet},
        {{"set", "-9223372036854775809", "1500"}, kBadSet},
        {{"set", "1.5", "1500"}, kBadSet},
        {{"set", "1e1", "1500"}, kBadSet},
        {{"set", "0x1", "1500"}, kBadSet},
        {{"set", "one", "1500"}, kBadSet},
        {{"set", "", "1500"}, kBadSet},
        {{"set", "-", "1500"}, kBadSet},
        {{"set", "+-1", "1500"}, kBadSet},
        {{"set", " 1", "1500"}, kBadSet},
        {{"set", "1", "nan"}, kBadSet},
        {{"set", "1", "-inf"}, kBadSet},
        {{"set", "1", "-0.5"}, kBadSet},
        {{"set", "1", "20001"}, kBadSet},
        {{"set", "1", "2", "3"}, kBadSet},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += "[" + a + "]";
        SCOPED_TRACE(line);
        EXPECT_EQ(parseCliArguments(c.args), c.expected);
    }
}

TEST(CliCommandTest, NumbersReadAsWholeTexts) {
    EXPECT_EQ(parseCliDouble("-0x1p3"), -8.0);
    EXPECT_EQ(parseCliDouble("1E2"), 100.0);
    ASSERT_TRUE(parseCliDouble("nan").has_value());
    EXPECT_TRUE(std::isnan(*parseCliDouble("nan")));
    EXPECT_EQ(parseCliDouble("-inf"), -std::numeric_limits<double>::infinity());
    // Beyond a double's range is no number at all, never a clipped one.
    EXPECT_FALSE(parseCliDouble("1e999").has_value());
    EXPECT_FALSE(parseCliDouble("1,5").has_value());
    // After "0x" only hexadecimal digits or a point.
    EXPECT_EQ(parseCliDouble("0x.8"), 0.5);
    for (const char* text : {"0xinf", "0xnan", "-0xInfinity", "0x+1", "0xg"}) {
        EXPECT_FALSE(parseCliDouble(text).has_value()) << text;
    }

    // A negative zero is zero: inside the range.
    ASSERT_TRUE(parseCliSpeed("-0").has_value());
    EXPECT_EQ(*parseCliSpeed("-0"), 0.0);
    EXPECT_FALSE(parseCliSpeed("-0.0001").has_value());

    EXPECT_EQ(parseCliInteger("-0"), 0);
    EXPECT_FALSE(parseCliInteger("12 ").has_value());
    EXPECT_FALSE(parseCliInteger("١٢").has_value());  // only ASCII digits
}

}  // namespace
}  // namespace kelvane
