/*
 * Reads CLOCK_MONOTONIC and folds its seconds and nanoseconds into one double of seconds.
 */
#include "daemon/UptimeClock.hpp"

#include <time.h>

namespace kelvane {

double systemUptime() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace kelvane
