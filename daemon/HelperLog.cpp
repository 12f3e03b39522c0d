/*
 * Builds prefixed helper log lines and writes each, timestamped and newline-terminated, to
 * standard error in one fputs, then flushes.
 */
#include "daemon/HelperLog.hpp"

#include <cstdio>

#include "common/LogTimestamp.hpp"

namespace kelvane {

std::string helperLogLine(std::string_view message) {
    std::string line(kHelperLogPrefix);
    line.append(message);
    return line;
}

void writeHelperLogToStderr(const std::string& line) {
    const std::string text = logTimestamp() + " " + line + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace kelvane
