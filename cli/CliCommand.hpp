#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// What one run of kelvane-cli does, decided from its arguments alone.
struct CliCommand {
    enum class Kind { status, sensors, ping, setAllFans, setFan, auto_, usage };

    Kind kind = Kind::status;
    std::int64_t fanIndex = 0;  // setFan
    double rpm = 0;             // setAllFans and setFan: finite, 0...kCliMaxRPM
    int usageExitStatus = 0;    // usage: 0 for an unknown command, 1 for bad `set` arguments
    // usage after bad `set` arguments: which were refused and why, to follow
    // "Error: ".
    std::string refusal;

    bool operator==(const CliCommand&) const = default;
};

// The highest speed `set` takes; anything above is a slip of the keyboard.
inline constexpr double kCliMaxRPM = 20000;

// `args` are the process arguments without the program name. Command names are
// case-sensitive; arguments a command does not use are ignored, except for
// `set`, whose argument count picks its form.
CliCommand parseCliArguments(const std::vector<std::string>& args);

// A whole text read as a double: an optional sign, then a decimal or
// "0x" hexadecimal number, "inf" or "nan"; no white space. No value for
// anything else, or for a number beyond the range of a double.
std::optional<double> parseCliDouble(std::string_view text);

// A speed `set` accepts: a double within 0...kCliMaxRPM (so never NaN or
// infinite).
std::optional<double> parseCliSpeed(std::string_view text);

// A whole text read as a decimal 64-bit integer with an optional sign; no
// value when it does not fit.
std::optional<std::int64_t> parseCliInteger(std::string_view text);

}  // namespace kelvane
