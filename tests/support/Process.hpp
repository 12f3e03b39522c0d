#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelvane::test {

// How a child process ended: its exit code, or the signal that ended it.
struct ExitStatus {
    int code = -1;    // exit code when the process exited, else -1
    int signal = 0;   // terminating signal, else 0
    bool exitedWith(int expected) const { return signal == 0 && code == expected; }
};

struct ProcessOptions {
    // Added to (or replacing entries of) the parent's environment.
    std::map<std::string, std::string> env;
    // Names removed from the inherited environment.
    std::vector<std::string> unsetEnv;
    // When set, the child drops to this uid (and gid) before exec; needs root.
    std::optional<uid_t> uid;
    std::optional<gid_t> gid;
    // Working directory of the child; empty keeps the parent's.
    std::string workingDirectory;
};

// A child program with its stdout and stderr captured in memory. The child is
// killed and reaped when the object goes away, and killed by the kernel when
// the thread that started it ends (a crashed or timed-out test included), so
// a failing test never leaves a process behind: start children from a thread
// that outlives them.
class Process {
public:
    Process(std::vector<std::string> argv, ProcessOptions options = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    // Taken just before the fork that execs the child (steady clock), for
    // benchmarks timing a program from its start.
    std::chrono::steady_clock::time_point started() const { return started_; }
    bool running();

    // Waits for the child to end; nullopt when it is still running at the time-out.
    std::optional<ExitStatus> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void signal(int sig);
    // SIGKILL and reap.
    ExitStatus kill();

    // Output captured so far (complete once wait() has returned a status).
    std::string stdoutText() const;
    std::string stderrText() const;

    // Runs a program to completion (killing it at the time-out) and returns its
    // status and output.
    struct Result {
        std::optional<ExitStatus> status;  // nullopt: timed out and killed
        std::string out;
        std::string err;
    };
    static Result run(std::vector<std::string> argv, ProcessOptions options = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    void pump();
    bool reap(bool block);

    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_;
    int outFd_ = -1;
    int errFd_ = -1;
    std::optional<ExitStatus> status_;
    mutable std::mutex outputMutex_;
    std::string out_;
    std::string err_;
    std::thread reader_;
    std::condition_variable drainedCv_;
    bool drained_ = false;
    std::atomic<bool> stopReading_{false};
};

}  // namespace kelvane::test
