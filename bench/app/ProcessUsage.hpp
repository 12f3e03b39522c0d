#pragma once

#include <sys/types.h>

namespace kelvane::bench {

// CPU time (user and system) a process has used so far, in seconds.
double processCPUSeconds(pid_t pid);
// Its resident memory now, in KiB (0 when it cannot be read).
long processResidentKiB(pid_t pid);
// The resolution of processCPUSeconds, in seconds.
double cpuClockTick();

}  // namespace kelvane::bench
