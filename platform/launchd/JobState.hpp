#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::launchd {

// How long a stopped program gets between SIGTERM and SIGKILL.
inline constexpr std::chrono::seconds kExitGrace{5};
// A KeepAlive program is started again no sooner than this after its last start.
inline constexpr std::chrono::seconds kThrottleInterval{1};

// The stand-in's state for the system domain: systemPath("/var/run/launchd-standin").
std::filesystem::path stateDirectory();

// Files of one loaded job inside the state directory, root's alone (0600):
//   <label>.lock   held (flock) by the job's supervisor for as long as it runs;
//   <label>.state  "supervisor <pid>", "started <start time of the supervisor,
//                  in clock ticks after boot>", "program <pid or 0>",
//                  "generation <n>" (how many times the program was
//                  started), one per line.
// "disabled/<label>" marks a label that bootstrap refuses until it is enabled.
struct JobFiles {
    std::filesystem::path lock;
    std::filesystem::path state;
    std::filesystem::path disabledMark;
};
JobFiles jobFiles(const std::string& label);

// Held (flock) while a launchctl takes a job's lock, makes it afresh or
// takes the state directory away, so that no two do at once: ".lock" in the
// state directory, a name no label has.
std::filesystem::path serialFile();

struct JobStatus {
    pid_t supervisor = 0;
    unsigned long long supervisorStart = 0;
    pid_t program = 0;
    std::uint64_t generation = 0;
};

// Writes all of `text`, going on after interruptions; false on an error.
bool writeAll(int fd, std::string_view text);

std::optional<JobStatus> readJobStatus(const std::filesystem::path& stateFile);
// Replaces the file at once: written to a partial file made afresh beside
// it (whatever was at that name removed, never written through), then renamed.
bool writeJobStatus(const std::filesystem::path& stateFile, const JobStatus& status);

// Why root does not write at `path`: someone may have planted a link there
// to make it write wherever the link points.
std::string refusedLinkText(const std::string& path);

// The start time of a running process, in clock ticks after boot (field 22
// of /proc/<pid>/stat), or nothing when it is gone.
std::optional<unsigned long long> processStartTime(pid_t pid);

// True while pid runs: false once it is gone or only a zombie left for its reaper.
bool processRunning(pid_t pid);

// Whether the file open at `fd` is a regular file of root's (this user's)
// that no one else may open. Only a lock on such a file proves that root
// holds it; a looser one (left so by an earlier version) may be held open,
// and locked, by anyone.
bool onlyRootCanOpen(int fd);

// A job as launchctl finds it: loaded while its supervisor holds its lock.
// A lock held on a file only root can open is taken for the supervisor's;
// one held on a looser file counts only when the job's record names a
// supervisor that holds it, so that no one else's lock passes for a job.
class FoundJob {
public:
    explicit FoundJob(const std::string& label);
    ~FoundJob();
    FoundJob(const FoundJob&) = delete;
    FoundJob& operator=(const FoundJob&) = delete;

    bool loaded() const { return loaded_; }
    // The job's record when the process it names is the job's supervisor:
    // it started at the recorded time, runs this program (a supervisor is a
    // fork of launchctl) and holds the job's lock (the same file by device
    // and inode, locked through its own descriptor). Whoever can write the
    // record must not make root signal any other process, another job's
    // supervisor included, nor one that took a gone supervisor's PID.
    // Nothing when the record names any other process.
    const std::optional<JobStatus>& supervisor() const { return supervisor_; }
    // Sends `signal` to that supervisor, through a pidfd, so the process
    // checked is the one signalled. False, with nothing sent, without one.
    bool signal(int signal) const;
    // Waits until that supervisor has exited; false at `deadline`.
    bool waitForExit(std::chrono::steady_clock::time_point deadline) const;

private:
    bool loaded_ = false;
    std::optional<JobStatus> supervisor_;
    int pidfd_ = -1;
};

}  // namespace kelvane::launchd
