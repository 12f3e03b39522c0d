#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kelvane {

// Receives one whole log line, prefix included, without its line feed.
using HelperLogSink = std::function<void(const std::string& line)>;

inline constexpr std::string_view kHelperLogPrefix = "[kelvane-helper] ";

// "[kelvane-helper] " + message.
std::string helperLogLine(std::string_view message);

// Writes the time (logTimestamp), a space, the line and a line feed to
// standard error in one call, so lines from the accept loop, the tick and the
// signal thread never interleave.
void writeHelperLogToStderr(const std::string& line);

}  // namespace kelvane
