#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

namespace kelvane::history_time {

using TimePoint = std::chrono::system_clock::time_point;

// Seconds since 1970 as a double, like a Foundation date's interval.
inline double seconds(TimePoint t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

// ⌊t / 60⌋ × 60 in whole seconds, exact for any time point.
inline std::int64_t minuteStart(TimePoint t) {
    return static_cast<std::int64_t>(
        std::chrono::floor<std::chrono::minutes>(t).time_since_epoch().count() * 60);
}

// ⌈t / 60⌉ × 60: the current minute boundary or the next one.
inline std::int64_t minuteCeiling(TimePoint t) {
    return static_cast<std::int64_t>(std::chrono::ceil<std::chrono::minutes>(t).time_since_epoch().count() * 60);
}

// The end of every history window: the next whole minute after `t`.
inline double windowEnd(TimePoint t) { return static_cast<double>(minuteStart(t) + 60); }

}  // namespace kelvane::history_time
