/*
 * Checks the CLI's printed text against exact expected strings: the fixed usage text, one line per
 * fan and one line per temperature reading. A local helper builds each FanSnapshot from positional
 * arguments, so every table row reads as one call followed by the line it must produce. Each table
 * is walked under SCOPED_TRACE with the row's name, so a failing row is named in the report. The
 * rows pin the layout rules: names padded to a width counted in characters, speeds rounded to
 * whole RPM and padded, temperatures given to one decimal, and a singular "sample" for a count of
 * one.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "cli/CliFormat.hpp"

namespace kelvane {
namespace {

// Sets every field from its arguments in the struct's order; the name and mode key are moved in,
// since the by-value copies are not used again.
FanSnapshot fan(int id, std::string name, double actual, double target, double min, double max, FanMode mode,
                std::string modeKey) {
    FanSnapshot f;
    f.id = id;
    f.name = std::move(name);
    f.actualRPM = actual;
    f.targetRPM = target;
    f.minRPM = min;
    f.maxRPM = max;
    f.mode = mode;
    f.modeKey = std::move(modeKey);
    return f;
}

// The whole text is compared at once, so any change to wording, spacing or command order must be
// made here too; CliRunnerTest takes its expected help output from cliUsageText itself.
TEST(CliFormatTest, UsageTextIsEightFixedLines) {
    EXPECT_EQ(cliUsageText(),
              "Kelvane CLI\n"
              "Usage:\n"
              "  kelvane-cli status            Show live fan speeds, modes, and helper health\n"
              "  kelvane-cli sensors           Show aggregated Mac temperature sensors\n"
              "  kelvane-cli set <rpm>         Set all fans to a constant RPM (via helper)\n"
              "  kelvane-cli set <idx> <rpm>   Set a specific fan index to RPM (via helper)\n"
              "  kelvane-cli auto              Restore all fans to macOS Automatic mode\n"
              "  kelvane-cli ping              Check if kelvane-helper daemon is running\n");
}

// Each row fixes one rule of the fan line: the name is padded to ten characters, speeds are
// rounded and right-aligned in four columns (2345.6 prints as 2346, 0 as three spaces and 0), the
// range is printed unpadded, and the mode name is followed by its key in parentheses.
TEST(CliFormatTest, FanLines) {
    struct Case {
        FanSnapshot fan;
        std::string line;
    };
    const Case cases[] = {
        {fan(0, "Left Fan", 2345.6, 2500, 1200, 6000, FanMode::manual, "F0Md"),
         "  [0] Left Fan   actual=2346 RPM  target=2500 RPM  range=1200..6000  mode=manual (key=F0Md)"},
        {fan(1, "Right Fan", 0, 0, 1300, 6200, FanMode::auto_, "F1Md"),
         "  [1] Right Fan  actual=   0 RPM  target=   0 RPM  range=1300..6200  mode=auto (key=F1Md)"},
        // %4.0f pads short speeds and lets long ones grow.
        {fan(2, "Fan 3", 950, 12345.6, 1100, 6000, FanMode::legacyForced, "FS! "),
         "  [2] Fan 3      actual= 950 RPM  target=12346 RPM  range=1100..6000  mode=legacyForced (key=FS! )"},
        // Ten characters and more stay as they are.
        {fan(3, "Exhaust 10", 1, 2, 3, 4, FanMode::systemLocked, "F3md"),
         "  [3] Exhaust 10 actual=   1 RPM  target=   2 RPM  range=3..4  mode=systemLocked (key=F3md)"},
        {fan(4, "Rear exhaust", 1, 2, 3, 4, FanMode::unknown, "F4md"),
         "  [4] Rear exhaust actual=   1 RPM  target=   2 RPM  range=3..4  mode=unknown (key=F4md)"},
        // Characters, not bytes: "Lüfter" is six.
        {fan(5, "L\u00FCfter", 1, 2, 3, 4, FanMode::auto_, "F5Md"),
         "  [5] L\u00FCfter     actual=   1 RPM  target=   2 RPM  range=3..4  mode=auto (key=F5Md)"},
    };
    for (const auto& c : cases) {
        // Names the failing fan in the report, since the loop otherwise gives no hint which row
        // broke.
        SCOPED_TRACE(c.fan.name);
        EXPECT_EQ(formatFanLine(c.fan), c.line);
    }
}

// Huge, NaN and infinite values go through the same format untouched: nothing is clamped or turned
// into an integer first.
TEST(CliFormatTest, ExtremeSpeedsPrintWithoutConversion) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::string line = formatFanLine(fan(0, "Fan 1", 1e300, std::nan(""), -inf, inf, FanMode::auto_, "F0Md"));
    // The 25 characters end at the first digit of 1e300, so the prefix is checked without spelling
    // out the long number.
    EXPECT_EQ(line.substr(0, 25), "  [0] Fan 1      actual=1");
    // 1e300 printed in full: 301 digits.
    EXPECT_NE(line.find(" RPM  target= nan RPM  range=-inf..inf  mode=auto"), std::string::npos) << line;
    // Prefix plus 301 characters plus suffix gives the full length, so exactly 301 characters
    // stand between "actual=" and " RPM": no exponent, separators or truncation.
    EXPECT_EQ(line.size(), std::string("  [0] Fan 1      actual=").size() + 301 +
                               std::string(" RPM  target= nan RPM  range=-inf..inf  mode=auto (key=F0Md)").size());
}

// Sensor names are padded to twenty characters and never cut, the temperature takes five columns
// with one decimal (5.06 prints as "  5.1", 100.04 as "100.0"), and only a count of exactly one
// reads "sample".
TEST(CliFormatTest, SensorLines) {
    struct Case {
        TemperatureReading reading;
        std::string line;
    };
    const Case cases[] = {
        {{"cpu_peak", "CPU Peak", SensorCategory::cpu, 62.27, 4},
         "  CPU Peak              62.3\u00B0C  (4 samples)"},
        {{"ssd_temp", "SSD / NAND", SensorCategory::storage, 5.06, 1},
         "  SSD / NAND             5.1\u00B0C  (1 sample)"},
        {{"battery_temp", "Battery", SensorCategory::battery, 30, 0},
         "  Battery               30.0\u00B0C  (0 samples)"},
        {{"enclosure_temp", "Chassis / Palm Rest", SensorCategory::enclosure, 100.04, 12},
         "  Chassis / Palm Rest  100.0\u00B0C  (12 samples)"},
        {{"x", "Twenty characters ok", SensorCategory::soc, 41, 2},
         "  Twenty characters ok  41.0\u00B0C  (2 samples)"},
        {{"x", "A name longer than twenty", SensorCategory::soc, 41, 2},
         "  A name longer than twenty  41.0\u00B0C  (2 samples)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading.name);
        // The reading's id is not part of the line; only its name, value and sample count appear.
        EXPECT_EQ(formatSensorLine(c.reading), c.line);
    }
}

}  // namespace
}  // namespace kelvane
