/*
 * Reads a process's CPU time, resident memory and per-thread run time from Linux's /proc and the
 * POSIX CPU-time clock. Per-thread readings are maps keyed by thread id. Taking one reading before
 * and one after and passing both to threadTimesBetween gives each thread's use in between, which
 * totalNanoseconds then sums.
 */
#include "ProcessUsage.hpp"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvane::bench {

double cpuClockTick() {
    return 1.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double processCPUSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name sits in parentheses and may itself hold spaces or ')'. Fields are therefore
    // split after the last ')', and close + 2 skips that bracket and the space after it.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    // With a 0.01 s tick, for example, utime 200 plus stime 50 give 250 × 0.01 = 2.5 s.
    return static_cast<double>(utime + stime) * cpuClockTick();
}

std::uint64_t processCPUNanoseconds(pid_t pid) {
    clockid_t clock;
    timespec used{};
    // Returns 0 when the pid has no readable CPU clock, for example a process that has exited.
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
    return static_cast<std::uint64_t>(used.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(used.tv_nsec);
}

long processResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 tests for a prefix. stol skips the spaces after the label and stops
        // at the trailing " kB".
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

}  // namespace kelvane::bench

namespace kelvane::bench {

ThreadTimes threadTimes(pid_t pid) {
    ThreadTimes times;
    std::error_code error;
    // The error_code overload makes a vanished process yield an empty map instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        ThreadTime thread;
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, thread.name);
        // The first number in schedstat is the thread's time on a CPU in nanoseconds, and only
        // that number is read.
        std::ifstream(entry.path() / "schedstat") >> thread.nanoseconds;
        times[static_cast<pid_t>(std::stol(entry.path().filename().string()))] = thread;
    }
    return times;
}

ThreadTimes threadTimesBetween(const ThreadTimes& before, const ThreadTimes& after) {
    ThreadTimes used;
    for (const auto& [tid, thread] : after) {
        const auto earlier = before.find(tid);
        const std::uint64_t start = earlier == before.end() ? 0 : earlier->second.nanoseconds;
        // Clamping start to the later reading means a reused thread id whose count went down
        // reports 0 instead of a wrapped unsigned difference.
        used[tid] = {thread.name, thread.nanoseconds - std::min(start, thread.nanoseconds)};
    }
    return used;
}

std::uint64_t totalNanoseconds(const ThreadTimes& times) {
    std::uint64_t total = 0;
    for (const auto& [tid, thread] : times) total += thread.nanoseconds;
    return total;
}

}  // namespace kelvane::bench
