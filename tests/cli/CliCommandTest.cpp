/*
 * Checks how command-line words become a CliCommand. parseCliArguments picks the command kind, fan
 * index and speed, or else the help text with an exit status and a refusal that names each bad
 * argument. parseCliDouble, parseCliSpeed and parseCliInteger each read a single number. The
 * expected commands are built with make and the badSet helpers and compared whole with EXPECT_EQ,
 * so every field, the refusal text included, must match. A table of argument lists drives the
 * first test, and the second pins the number readers directly: hex floats, range edges and
 * negative zero.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliCommand.hpp"

namespace kelvane {
namespace {

using Kind = CliCommand::Kind;

// Builds an expected command field by field. The defaults mean no fan, no speed and exit status 0,
// so make(Kind::status) is a plain status command with nothing else set.
CliCommand make(Kind kind, std::int64_t fanIndex = 0, double rpm = 0, int usageExit = 0) {
    CliCommand command;
    command.kind = kind;
    command.fanIndex = fanIndex;
    command.rpm = rpm;
    command.usageExitStatus = usageExit;
    return command;
}

// Every unknown or empty command name expects exactly this: the help text with exit status 0 and
// no refusal words.
const CliCommand kUnknown = make(Kind::usage, 0, 0, 0);

// Bad `set` arguments: the help text with exit status 1, after the words
// that name what was refused.
CliCommand badSet(std::string refusal) {
    // Exit status 1 is what separates a refused set from an unknown command, which exits 0. The
    // refusal is the text the user reads before the help.
    CliCommand command = make(Kind::usage, 0, 0, 1);
    command.refusal = std::move(refusal);
    return command;
}
CliCommand badSpeed(const std::string& text) {
    // The text is quoted as given, so the limits 0 and 20000 in these words must stay in step with
    // boundary rows in the table such as 20000 and 20000.000001.
    return badSet("\"" + text + "\" is not a speed: a speed is a number of RPM from 0 to 20000.");
}
CliCommand badIndex(const std::string& text) {
    return badSet("\"" + text + "\" is not a fan index: an index is a whole number.");
}
// given counts only the words after set: {"set"} reports 0 and {"set","1","2","3"} reports 3.
CliCommand badCount(int given) {
    return badSet("set takes a speed, or a fan index and a speed: " + std::to_string(given) + " arguments given.");
}

struct ParseCase {
    std::vector<std::string> args;
    CliCommand expected;
};

TEST(CliCommandTest, CommandLinesChooseTheirCommand) {
    // A speed may carry a sign, an exponent, hex digits or a leading point. It may not carry
    // spaces, units, an embedded NUL, nan, inf, or a value above 20000. An index must be signed
    // 64-bit decimal, so one past either limit is refused rather than wrapped. Words after status,
    // ping or auto are ignored, while set checks its count.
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
        {{"set", "-5"}, badSpeed("-5")},
        {{"set", "20001"}, badSpeed("20001")},
        {{"set", "20000.000001"}, badSpeed("20000.000001")},
        {{"set", "abc"}, badSpeed("abc")},
        {{"set", "2500rpm"}, badSpeed("2500rpm")},
        {{"set", " 2500"}, badSpeed(" 2500")},
        {{"set", "2500 "}, badSpeed("2500 ")},
        {{"set", std::string("2500\0" "9", 6)}, badSpeed("25009")},
        // Named without its control characters.
        {{"set", "\x1b[2J\a1e9\n"}, badSpeed("[2J1e9 ")},
        {{"set", ""}, badSpeed("")},
        {{"set", "+"}, badSpeed("+")},
        {{"set", "+-5"}, badSpeed("+-5")},
        {{"set", "--5"}, badSpeed("--5")},
        {{"set", "0x"}, badSpeed("0x")},
        {{"set", "0x-1"}, badSpeed("0x-1")},
        {{"set", "nan"}, badSpeed("nan")},
        {{"set", "-nan"}, badSpeed("-nan")},
        {{"set", "inf"}, badSpeed("inf")},
        {{"set", "infinity"}, badSpeed("infinity")},
        {{"set", "1e400"}, badSpeed("1e400")},
        {{"set", "1e308"}, badSpeed("1e308")},
        {{"set"}, badCount(0)},
        // set <idx> <rpm>
        {{"set", "1", "2500.5"}, make(Kind::setFan, 1, 2500.5)},
        {{"set", "-1", "2000"}, make(Kind::setFan, -1, 2000)},
        {{"set", "+2", "1500"}, make(Kind::setFan, 2, 1500)},
        {{"set", "007", "1500"}, make(Kind::setFan, 7, 1500)},
        {{"set", "9223372036854775807", "1500"},
         make(Kind::setFan, std::numeric_limits<std::int64_t>::max(), 1500)},
        {{"set", "-9223372036854775808", "1500"},
         make(Kind::setFan, std::numeric_limits<std::int64_t>::min(), 1500)},
        {{"set", "9223372036854775808", "1500"}, badIndex("9223372036854775808")},
        {{"set", "-9223372036854775809", "1500"}, badIndex("-9223372036854775809")},
        {{"set", "1.5", "1500"}, badIndex("1.5")},
        {{"set", "1e1", "1500"}, badIndex("1e1")},
        {{"set", "0x1", "1500"}, badIndex("0x1")},
        {{"set", "one", "1500"}, badIndex("one")},
        {{"set", "", "1500"}, badIndex("")},
        {{"set", "-", "1500"}, badIndex("-")},
        {{"set", "+-1", "1500"}, badIndex("+-1")},
        {{"set", " 1", "1500"}, badIndex(" 1")},
        {{"set", "1", "nan"}, badSpeed("nan")},
        {{"set", "1", "-inf"}, badSpeed("-inf")},
        {{"set", "1", "-0.5"}, badSpeed("-0.5")},
        {{"set", "1", "20001"}, badSpeed("20001")},
        {{"set", "1", "2", "3"}, badCount(3)},
        // Both refused: each is named.
        {{"set", "one", "fast"}, badSet(badIndex("one").refusal + " " + badSpeed("fast").refusal)},
    };
    // The trace puts each argument in brackets, so an empty argument or a trailing space stays
    // visible when a row fails.
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += "[" + a + "]";
        SCOPED_TRACE(line);
        EXPECT_EQ(parseCliArguments(c.args), c.expected);
    }
}

TEST(CliCommandTest, NumbersReadAsWholeTexts) {
    // This is a hexadecimal float with a binary exponent: 1 times 2 to the 3rd is 8, and the sign
    // makes it -8.
    EXPECT_EQ(parseCliDouble("-0x1p3"), -8.0);
    EXPECT_EQ(parseCliDouble("1E2"), 100.0);
    ASSERT_TRUE(parseCliDouble("nan").has_value());
    EXPECT_TRUE(std::isnan(*parseCliDouble("nan")));
    EXPECT_EQ(parseCliDouble("-inf"), -std::numeric_limits<double>::infinity());
    // Beyond a double's range is no number at all, never a clipped one.
    EXPECT_FALSE(parseCliDouble("1e999").has_value());
    // A comma never counts as a decimal point, so 1,5 is refused whole.
    EXPECT_FALSE(parseCliDouble("1,5").has_value());
    // After "0x" only hexadecimal digits or a point.
    EXPECT_EQ(parseCliDouble("0x.8"), 0.5);
    // Each of these starts with 0x but goes on with a sign, a letter beyond hex, or a spelled-out
    // infinity or NaN, so none is a number.
    for (const char* text : {"0xinf", "0xnan", "-0xInfinity", "0x+1", "0xg"}) {
        EXPECT_FALSE(parseCliDouble(text).has_value()) << text;
    }

    // A negative zero is zero: inside the range.
    ASSERT_TRUE(parseCliSpeed("-0").has_value());
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so this line checks that the value lies in range,
    // not what its sign is.
    EXPECT_EQ(*parseCliSpeed("-0"), 0.0);
    // The lower bound is exact: even a tiny step below zero is refused.
    EXPECT_FALSE(parseCliSpeed("-0.0001").has_value());

    EXPECT_EQ(parseCliInteger("-0"), 0);
    // A trailing space makes the whole text no integer.
    EXPECT_FALSE(parseCliInteger("12 ").has_value());
    // Arabic-Indic digits are refused even though Unicode classes them as digits.
    EXPECT_FALSE(parseCliInteger("١٢").has_value());  // only ASCII digits
}

}  // namespace
}  // namespace kelvane
