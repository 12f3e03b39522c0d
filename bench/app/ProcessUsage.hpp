#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace kelvane::bench {

// CPU time (user and system) a process has used so far, in seconds, in
// clock ticks (10 ms).
double processCPUSeconds(pid_t pid);
// The same in nanoseconds, through the process's CPU-time clock: every
// thread it has run, those already ended included (0 when it cannot be read).
std::uint64_t processCPUNanoseconds(pid_t pid);
// Its resident memory now, in KiB (0 when it cannot be read).
long processResidentKiB(pid_t pid);
// The resolution of processCPUSeconds, in seconds.
double cpuClockTick();

// The CPU time each thread of a process has run so far, in nanoseconds (the
// scheduler's own count), with the thread's name; by thread id.
struct ThreadTime {
    std::string name;
    std::uint64_t nanoseconds = 0;
};
using ThreadTimes = std::map<pid_t, ThreadTime>;
ThreadTimes threadTimes(pid_t pid);
// The CPU time each thread ran between two readings of one process; a
// thread first seen in `after` counts all its time.
ThreadTimes threadTimesBetween(const ThreadTimes& before, const ThreadTimes& after);
std::uint64_t totalNanoseconds(const ThreadTimes& times);

}  // namespace kelvane::bench
