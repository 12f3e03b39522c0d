#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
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

// Whether a thread of `process` (only `thread`, when given) is blocked
// receiving on a UNIX socket connected to one that `peer` listens on: a
// request waiting in a device that stopped answering, say. Reads the
// thread's system call and borrows the socket to ask who is at its other
// end; allowed for this process's children and for root.
inline bool waitsOnPeer(pid_t process, pid_t peer, std::optional<pid_t> thread = std::nullopt) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
    if (pidfd < 0) return false;
    bool waits = false;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (thread && task.path().filename() != std::to_string(*thread)) continue;
        // "number fd ..." while blocked in a system call, "running" otherwise.
        long number = -1;
        unsigned long target = 0;
        std::ifstream call(task.path() / "syscall");
        if (!(call >> number >> std::hex >> target) || target > 1'000'000) continue;
        if (number != SYS_recvfrom && number != SYS_recvmsg && number != SYS_read) continue;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, static_cast<int>(target), 0));
        if (fd < 0) continue;
        ucred credentials{};
        socklen_t size = sizeof credentials;
        waits = waits || (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.pid == peer);
        ::close(fd);
    }
    ::close(pidfd);
    return waits;
}

}  // namespace kelvane::test
