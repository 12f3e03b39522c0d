/*
 * Builds the text that kelvane-cli prints: the usage text, a mode's case name, and the one-line
 * fan and sensor summaries. The line builders pad names with padRight, which counts UTF-8 code
 * points through codePointCount. They print numbers through formatDouble, which grows its buffer
 * only when a value does not fit in 64 bytes.
 */
#include "cli/CliFormat.hpp"

#include <cstdio>
#include <vector>

namespace kelvane {

namespace {

// printf of one double. Sized on demand: "%.0f" of a huge finite value has
// hundreds of digits, and NaN or infinity print as text.
std::string formatDouble(const char* format, double value) {
    char small[64];
    // snprintf returns the full length without the terminator even when it truncates; a negative
    // result, an encoding failure, gives an empty string.
    const int length = std::snprintf(small, sizeof small, format, value);
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < sizeof small) return std::string(small, static_cast<std::size_t>(length));
    // A second pass for long output: "%.0f" of 1e300 prints 301 characters into a buffer of 302.
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::snprintf(large.data(), large.size(), format, value);
    return std::string(large.data(), static_cast<std::size_t>(length));
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", which is two
        // bytes, counts once.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

const std::string& cliUsageText() {
    static const std::string text =
        "Kelvane CLI\n"
        "Usage:\n"
        "  kelvane-cli status            Show live fan speeds, modes, and helper health\n"
        "  kelvane-cli sensors           Show aggregated Mac temperature sensors\n"
        "  kelvane-cli set <rpm>         Set all fans to a constant RPM (via helper)\n"
        "  kelvane-cli set <idx> <rpm>   Set a specific fan index to RPM (via helper)\n"
        "  kelvane-cli auto              Restore all fans to macOS Automatic mode\n"
        "  kelvane-cli ping              Check if kelvane-helper daemon is running\n";
    return text;
}

std::string_view fanModeCaseName(FanMode mode) {
    switch (mode) {
        case FanMode::auto_: return "auto";
        case FanMode::manual: return "manual";
        case FanMode::legacyForced: return "legacyForced";
        case FanMode::systemLocked: return "systemLocked";
        case FanMode::unknown: return "unknown";
    }
    // Reached only by a value outside the listed enumerators.
    return "unknown";
}

std::string padRight(std::string_view text, std::size_t width) {
    std::string padded(text);
    const std::size_t count = codePointCount(text);
    // "Left Fan" has 8 code points, so a width of 10 appends two spaces.
    if (count < width) padded.append(width - count, ' ');
    return padded;
}

std::string formatFanLine(const FanSnapshot& fan) {
    // "%4.0f" rounds to whole RPM and right-aligns in at least four places, so 950.4 prints as "
    // 950".
    return "  [" + std::to_string(fan.id) + "] " + padRight(fan.name, 10) +
           " actual=" + formatDouble("%4.0f", fan.actualRPM) +
           " RPM  target=" + formatDouble("%4.0f", fan.targetRPM) +
           " RPM  range=" + formatDouble("%.0f", fan.minRPM) + ".." + formatDouble("%.0f", fan.maxRPM) +
           "  mode=" + std::string(fanModeCaseName(fan.mode)) + " (key=" + fan.modeKey + ")";
}

std::string formatSensorLine(const TemperatureReading& reading) {
    return "  " + padRight(reading.name, 20) + " " + formatDouble("%5.1f", reading.celsius) + "\u00B0C  (" +
           std::to_string(reading.sampleCount) + (reading.sampleCount == 1 ? " sample)" : " samples)");
}

}  // namespace kelvane
