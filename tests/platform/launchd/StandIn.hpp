#pragma once

// Helpers for tests that run the launchctl stand-in: its job supervisors are
// detached, so the test process makes itself their reaper and checks at the
// end that none is left.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Eventually.hpp"
#include "support/Process.hpp"

namespace kelvane::test {

// /proc/<pid>/stat, or empty when the process is gone (also while reading).
inline std::string readProcStat(const std::string& pid) {
    const int fd = ::open(("/proc/" + pid + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// Orphans of this process's descendants become its children (and not
// init's), so they can be seen and reaped.
inline void becomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

// Children of this process that still run, other than `except`; exited ones
// (not in `except`) are reaped on the way.
inline std::vector<pid_t> liveChildren(const std::set<pid_t>& except = {}) {
    std::vector<pid_t> live;
    const pid_t self = getpid();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readProcStat(name);
        const auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (state == 0) continue;
        if (ppid != self || except.count(pid) != 0) continue;
        if (state == 'Z') {
            waitpid(pid, nullptr, WNOHANG);
            continue;
        }
        live.push_back(pid);
    }
    return live;
}

// Waits until no child other than `except` runs; returns the ones left.
inline std::vector<pid_t> waitForNoChildren(const std::set<pid_t>& except = {},
                                            std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto live = liveChildren(except);
        if (live.empty() || std::chrono::steady_clock::now() > deadline) return live;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Ends whatever children are still running after a grace time: a killed
// supervisor's program becomes this process's child in turn and goes in the
// next round. Returns how many were running when the grace time ended.
inline std::size_t stopLeftoverChildren(const std::set<pid_t>& except = {}) {
    auto left = waitForNoChildren(except);
    const std::size_t found = left.size();
    for (int round = 0; round < 10 && !left.empty(); ++round) {
        for (const pid_t pid : left) kill(pid, SIGKILL);
        left = waitForNoChildren(except, std::chrono::seconds(5));
    }
    return found;
}

inline bool processAlive(pid_t pid) {
    if (pid <= 0) return false;
    const std::string stat = readProcStat(std::to_string(pid));
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The stand-in's record of one job (see platform/launchd/JobState.hpp).
struct StandInJob {
    pid_t supervisor = 0;
    pid_t program = 0;
    unsigned long long generation = 0;
};

inline std::optional<StandInJob> readStandInJob(const std::filesystem::path& root, const std::string& label) {
    std::ifstream in(root / "var/run/launchd-standin" / (label + ".state"));
    if (!in) return std::nullopt;
    StandInJob job;
    std::string name;
    long long value = 0;
    while (in >> name >> value) {
        if (name == "supervisor") job.supervisor = static_cast<pid_t>(value);
        if (name == "program") job.program = static_cast<pid_t>(value);
        if (name == "generation") job.generation = static_cast<unsigned long long>(value);
    }
    return job;
}

// Waits for a job record that satisfies `ready`.
template <typename Ready>
std::optional<StandInJob> waitForStandInJob(const std::filesystem::path& root, const std::string& label, Ready ready,
                                            std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto job = readStandInJob(root, label);
        if (job && ready(*job)) return job;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A process of the user `uid` (its own group) that opens `file` and holds a
// shared lock on it once it can, as anyone may on a file they can open, for
// as long as the process lives. The folders on the way must let them by.
inline std::unique_ptr<Process> holdLockAs(uid_t uid, const std::filesystem::path& file) {
    ProcessOptions options;
    options.uid = uid;
    options.gid = static_cast<gid_t>(uid);
    return std::make_unique<Process>(
        std::vector<std::string>{"/bin/sh", "-c", "exec 3<\"$1\" && /usr/bin/flock -s 3 && echo held && exec sleep 60",
                                 "sh", file.string()},
        std::move(options));
}

// Whether `holder` (holdLockAs) came to hold its lock, rather than failing.
inline bool holdsItsLock(Process& holder) {
    eventually([&] { return holder.stdoutText() == "held\n" || !holder.running(); });
    return holder.stdoutText() == "held\n";
}

}  // namespace kelvane::test
