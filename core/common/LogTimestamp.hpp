#pragma once

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvane {

// The time a log line is written, in local time with its offset from UTC and
// milliseconds: "2026-01-05T14:03:12.345+01:00". Every program of the product
// starts its log lines with it.
inline std::string logTimestamp(std::chrono::system_clock::time_point at = std::chrono::system_clock::now()) {
    using namespace std::chrono;
    const auto sinceEpoch = at.time_since_epoch();
    const time_t seconds = static_cast<time_t>(floor<std::chrono::seconds>(sinceEpoch).count());
    const auto millis = duration_cast<milliseconds>(sinceEpoch - floor<std::chrono::seconds>(sinceEpoch)).count();
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::to_string(seconds);
    const long offsetMinutes = local.tm_gmtoff / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis),
                  offsetMinutes < 0 ? '-' : '+', std::labs(offsetMinutes) / 60, std::labs(offsetMinutes) % 60);
    return text;
}

}  // namespace kelvane
