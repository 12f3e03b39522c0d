#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"

namespace kelvane {

// The help text: eight lines, each ended by a line feed.
const std::string& cliUsageText();

// The case name of a mode: "auto", "manual", "legacyForced", "systemLocked"
// or "unknown".
std::string_view fanModeCaseName(FanMode mode);

// `text` followed by spaces up to `width` characters; a text that is already
// that long stays as it is. Characters are Unicode code points of the UTF-8
// text, so a name with accents pads like its plain form.
std::string padRight(std::string_view text, std::size_t width);

// One line of `status` for a fan, without its line feed.
std::string formatFanLine(const FanSnapshot& fan);

// One line of `sensors` for a summary reading, without its line feed; one
// sample is "(1 sample)".
std::string formatSensorLine(const TemperatureReading& reading);

}  // namespace kelvane
