#pragma once

#include <functional>

namespace kelvane {

// Seconds since boot, never wall-clock time: the daemon's watchdog must not
// jump when the clock is set. Injectable so tests can move time at will.
using UptimeClock = std::function<double()>;

double systemUptime();

}  // namespace kelvane
