/*
 * Builds a synthetic history: an archive of 900-second buckets and a list of 60-second buckets
 * ending at the current minute. demoBucket makes each bucket from a CPU temperature that follows
 * fixed sine-based curves of the bucket's age, with fan speed and ten sensor means derived from
 * it. Both lists skip some stretches of time, which leaves gaps between buckets.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "history/HistoryTime.hpp"
#include "history/ThermalHistoryStore.hpp"

namespace kelvane {

namespace {

// One synthetic bucket's values around a CPU temperature.
ThermalHistoryBucket demoBucket(std::int64_t timestamp, int spanSeconds, double cpu, double shift) {
    // Every other figure derives from the clamped value c, so an input of 100 behaves like 94.
    const double c = std::clamp(cpu, 34.0, 94.0);
    const double peak = c > 68 ? std::min(c + 5.2, 96.5) : std::min(c + 2.1, 96.5);
    const double low = std::max(c - 2.3, 31.0);
    double speed;
    // The speed rises in three linear pieces. At c = 50 the second piece gives 2400; at c = 80 the
    // third gives 3570 + 115 × 12 = 4950, and it is capped at 5600.
    if (c < 50)
        speed = 1850 + 45 * (c - 38);
    else if (c < 68)
        speed = 2400 + 65 * (c - 50);
    else
        speed = std::min(3570 + 115 * (c - 68), 5600.0);
    // For any clamped c, all ten values lie between 0 and 130 and there are fewer than 12 ids, so
    // the bucket keeps every one.
    const std::map<std::string, double> sensors = {
        {"cpu_peak", c},
        {"cpu_avg", std::max(c - 3.6 + 0.2 * shift, 33.0)},
        {"gpu_avg", std::max(c - 5.4 + (c > 68 ? 4.2 : 0), 32.0)},
        {"soc_die", std::max(c - 4.1, 33.0)},
        {"memory_avg", std::max(c - 6.8, 31.0)},
        {"ssd_temp", std::min(29.5 + 0.16 * (c - 40), 48.0)},
        {"battery_temp", std::min(28.4 + 0.11 * (c - 40), 38.0)},
        {"power_supply", std::min(c + 2.4, 86.0)},
        {"wifi_temp", std::min(34 + 0.12 * (c - 40), 49.0)},
        {"enclosure_temp", std::min(29.8 + 0.14 * (c - 40), 41.0)},
    };
    return ThermalHistoryBucket(timestamp, spanSeconds, c, peak, low, speed, sensors);
}

// f is the minute's age in hours, so the most recent minutes have small f.
double minuteCPU(double f) {
    if (f > 19) return 51 + 3.2 * std::sin(1.4 * f);
    if (f > 10.5) return 43.8 + 2.8 * std::sin(1.7 * f);
    if (f > 7.8) {
        // A load burst: a steep climb, a plateau, a slow cool-down.
        const double u = (10.5 - f) / 2.7;
        // Within the burst, u runs from 0 at f = 10.5 to 1 at f = 7.8; the climb reaches 46 + 136
        // × 0.25 = 80 at u = 0.25.
        if (u < 0.25) return 46 + 136 * u;
        if (u < 0.62) return 78.5 + 3.8 * std::sin(22 * u);
        return 79 - 29 * (u - 0.62) / 0.38;
    }
    if (f > 2.2) return 53.5 + 4.2 * std::sin(1.9 * f) + 1.6 * std::cos(5.2 * f);
    double value = 48.6 + 1.8 * std::sin(4.5 * f);
    if (f > 0.45 && f < 0.9) value += 11.5 * std::sin(std::numbers::pi * (f - 0.45) / 0.45);
    return value;
}

}  // namespace

ThermalDemoHistory ThermalHistoryStore::makeDemoHistory(TimePoint now) {
    const std::int64_t nowMinute = history_time::minuteStart(now);
    ThermalDemoHistory demo;

    // The start is rounded down to a multiple of 900, so every archive timestamp falls on a
    // 900-second boundary.
    const std::int64_t first = ((nowMinute - 601200) / 900) * 900;
    for (std::int64_t s = first; s <= nowMinute - 87300; s += 900) {
        const double h = static_cast<double>(nowMinute - s) / 3600;
        const double d = std::fmod(h, 24);
        // h is the slot's age in hours and d that age within a 24-hour cycle; slots whose d is
        // from 2 to 8.5 get no bucket.
        if (d >= 2 && d <= 8.5) continue;  // nights without data
        double cpu = 47.5 + 4.8 * std::sin(0.43 * h) + 3.1 * std::cos(0.91 * h);
        if (std::fabs(d - 14.5) < 1.5 || std::fabs(d - 20) < 1.1) cpu += 18.5;
        demo.archive.push_back(demoBucket(s, 900, cpu, std::sin(h)));
    }

    // i = -1439 is 1439 minutes before nowMinute, so the list runs oldest first through the
    // current minute.
    for (int i = -1439; i <= 0; ++i) {
        const double f = -i / 60.0;
        // Minutes aged from 13.8 to 19 hours are skipped, which leaves a gap in the minute list.
        if (f >= 13.8 && f <= 19) continue;
        demo.minute.push_back(demoBucket(nowMinute + 60 * std::int64_t{i}, 60, minuteCPU(f), std::sin(3.1 * f)));
    }
    return demo;
}

}  // namespace kelvane
