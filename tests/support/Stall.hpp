#pragma once

#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <string>

#include "support/Eventually.hpp"

namespace kelvane::test {

// Whether the process is stopped, as /proc reports it ("T" after the name).
inline bool processStopped(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const auto end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

// Stops the process (a device that hangs) and returns once it has stopped:
// SIGSTOP is delivered after kill() returns, so a request sent at once could
// still be answered. False when it did not stop.
inline bool stall(pid_t pid) {
    ::kill(pid, SIGSTOP);
    return eventually([&] { return processStopped(pid); });
}

inline void resume(pid_t pid) { ::kill(pid, SIGCONT); }

}  // namespace kelvane::test
