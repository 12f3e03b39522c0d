#include "launchd/JobSupervisor.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "launchd/JobState.hpp"
#include "sysroot/SafeFolders.hpp"

namespace kelvane::launchd {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Closes every descriptor from 3 up except the ones to keep, so nothing of
// the caller (its pipes above all) stays open in a long-lived process.
void closeOtherDescriptors(int keepA, int keepB) {
    std::vector<int> toClose;
    if (DIR* dir = opendir("/proc/self/fd")) {
        const int own = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            const int fd = std::atoi(entry->d_name);
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
            if (fd > 2 && fd != own && fd != keepA && fd != keepB) toClose.push_back(fd);
        }
        closedir(dir);
    }
    for (const int fd : toClose) close(fd);
}

void redirect(int targetFd, const char* path, int flags) {
    const int fd = open(path, flags | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (fd != targetFd) {
        dup2(fd, targetFd);
        close(fd);
    }
}

// The job's standard error, opened once for every start of its program:
// appended to and created 0644, but never through a link planted at its name
// (root would append to whatever it points at), nor into a FIFO that would
// block. A log that cannot be made is no reason to refuse the job; a planted
// one is: -1 then, with `refusal` saying why.
int openJobLog(const std::string& path, std::string& refusal) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    struct stat info {};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        fcntl(fd, F_SETFL, O_APPEND);
        return fd;
    }
    if (fd >= 0) {
        close(fd);
    } else if (errno == ELOOP) {
        refusal = "StandardErrorPath " + refusedLinkText(path);
        return -1;
    } else if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
        return -1;  // nothing planted (a FIFO without a reader fails to open)
    }
    refusal = "StandardErrorPath " + path + " is not a regular file";
    return -1;
}

// Makes `folder` and the folders above it that are not there, for root
// alone to write, adding each one made to `made`, the top first.
bool makeFolders(const fs::path& folder, std::vector<fs::path>& made, std::string& why) {
    std::vector<fs::path> missing;
    for (fs::path at = folder; at.has_relative_path(); at = at.parent_path()) {
        struct stat info {};
        if (lstat(at.c_str(), &info) == 0) break;
        missing.push_back(at);
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (mkdir(at->c_str(), 0755) == 0) {
            made.push_back(*at);
        } else if (errno != EEXIST) {
            why = "cannot create " + at->string() + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// Takes away the folders a refused bootstrap made, the deepest first; one
// that holds anything stays.
void removeFolders(const std::vector<fs::path>& made) {
    for (auto at = made.rbegin(); at != made.rend(); ++at) rmdir(at->c_str());
}

// The serial file (serialFile()), opened, made root's alone, and held; -1
// with `why` when it cannot be had, and -1 with `why` empty when it went
// with its folder meanwhile (the last job's supervisor took it away).
int holdSerial(std::string& why) {
    const fs::path path = serialFile();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP) why = refusedLinkText(path.string());
        else if (errno != ENOENT) why = "cannot open " + path.string() + ": " + std::strerror(errno);
        return -1;
    }
    // Only root makes it, in a folder root alone may write; anything else
    // there is not launchd's to trust.
    if (!onlyRootCanOpen(fd)) {
        close(fd);
        why = path.string() + " can be opened by others than root, so launchd does not use it";
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_nlink == 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// With the serial file held: the state directory goes once nothing else is
// left in it, so that the last job's removal leaves no empty folder behind.
void removeUnusedStateDirectory() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(stateDirectory(), error)) {
        if (entry.path() != serialFile()) return;
    }
    if (error) return;
    unlink(serialFile().c_str());
    rmdir(stateDirectory().c_str());
}

// Removes the job's files, and the state directory with the last of them.
void removeJobFiles(const JobFiles& files) {
    std::string ignored;
    const int serial = holdSerial(ignored);
    std::error_code error;
    fs::remove(files.state, error);
    fs::remove(files.lock, error);
    if (serial < 0) return;
    removeUnusedStateDirectory();
    close(serial);
}

// The job's lock, opened (with the serial file held) and taken: -1 with
// `why` when it cannot be, "already loaded" when a supervisor holds it.
int openJobLock(const std::string& label, std::string& why) {
    const fs::path lock = jobFiles(label).lock;
    int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && !onlyRootCanOpen(fd)) {
        // Anyone may hold a looser one open, and lock it: unless the job's
        // supervisor holds it, it is made afresh, root's alone.
        close(fd);
        if (FoundJob(label).loaded()) {
            why = "already loaded";
            return -1;
        }
        unlink(lock.c_str());
        fd = open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        why = errno == ELOOP ? refusedLinkText(lock.string()) : "cannot open " + lock.string() + ": " + std::strerror(errno);
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        why = "already loaded";
        return -1;
    }
    return fd;
}

// Makes the state directory where needed, checks what root made before it
// writes in it, and takes the job's lock there (openJobLock). The folders
// made are added to `made`.
int takeJobLock(const std::string& label, std::vector<fs::path>& made, std::string& why) {
    const fs::path folder = stateDirectory();
    // A folder taken away by the last job's supervisor meanwhile is made again.
    for (int round = 0; round < 10; ++round) {
        if (!makeFolders(folder, made, why)) return -1;
        if (auto refused = kelvane::unsafeFolderOnTheWay(folder.string())) {
            why = *refused;
            return -1;
        }
        const int serial = holdSerial(why);
        if (serial < 0 && why.empty()) continue;
        if (serial < 0) return -1;
        const int lock = openJobLock(label, why);
        if (lock < 0) removeUnusedStateDirectory();
        close(serial);
        return lock;
    }
    why = "cannot keep " + folder.string() + ": it is taken away as it is made";
    return -1;
}

class Supervisor {
public:
    Supervisor(const LaunchdJob& job, int lockFd, int logFd)
        : job_(job), files_(jobFiles(job.label)), lockFd_(lockFd), logFd_(logFd) {
        status_.supervisor = getpid();
        status_.supervisorStart = processStartTime(status_.supervisor).value_or(0);
    }

    // False, with nothing started, when the job's record cannot be written:
    // bootout finds the supervisor there.
    bool load() {
        if (!publish()) return false;
        if (job_.runAtLoad || job_.keepAlive) start();
        return true;
    }

    [[noreturn]] void run() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGCHLD);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGUSR1);
        for (;;) {
            siginfo_t info{};
            int sig;
            if (restartAt_) {
                const auto left = *restartAt_ - Clock::now();
                if (left <= Clock::duration::zero()) {
                    restartAt_.reset();
                    start();
                    continue;
                }
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
                timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
                sig = sigtimedwait(&set, &info, &timeout);
            } else {
                sig = sigwaitinfo(&set, &info);
            }
            if (sig < 0) continue;  // EINTR or the restart time came
            if (sig == SIGCHLD) {
                reapExited();
            } else if (sig == SIGUSR1) {
                stopProgram();
                restartAt_.reset();
                start();
            } else if (sig == SIGTERM) {
                stopProgram();
                unload();
            }
        }
    }

private:
    bool publish() { return writeJobStatus(files_.state, status_); }

    void start() {
        std::vector<char*> argv;
        for (const auto& arg : job_.programArguments) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        lastStart_ = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            umask(022);
            if (chdir("/") != 0) _exit(127);
            redirect(0, "/dev/null", O_RDONLY);
            redirect(1, "/dev/null", O_WRONLY);
            if (logFd_ >= 0) dup2(logFd_, 2);
            else redirect(2, "/dev/null", O_WRONLY);
            execv(argv[0], argv.data());
            const std::string message =
                "launchd: cannot run " + job_.programArguments.front() + ": " + std::strerror(errno) + "\n";
            writeAll(2, message);
            _exit(127);
        }
        status_.program = pid > 0 ? pid : 0;
        ++status_.generation;
        publish();
        if (pid < 0 && job_.keepAlive) restartAt_ = lastStart_ + kThrottleInterval;
    }

    // Reaps every exited child; schedules the restart when the program went.
    void reapExited() {
        for (;;) {
            int raw = 0;
            const pid_t pid = waitpid(-1, &raw, WNOHANG);
            if (pid <= 0) return;
            if (pid == status_.program) {
                status_.program = 0;
                publish();
                if (job_.keepAlive) {
                    const auto earliest = lastStart_ + kThrottleInterval;
                    restartAt_ = std::max(Clock::now(), earliest);
                }
            }
        }
    }

    void stopProgram() {
        if (status_.program <= 0) return;
        const pid_t pid = status_.program;
        kill(pid, SIGTERM);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGCHLD);
        const auto deadline = Clock::now() + kExitGrace;
        for (;;) {
            int raw = 0;
            const pid_t done = waitpid(pid, &raw, WNOHANG);
            if (done == pid || (done < 0 && errno == ECHILD)) break;
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                kill(pid, SIGKILL);
                while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
            siginfo_t info{};
            sigtimedwait(&set, &info, &timeout);
        }
        status_.program = 0;
        publish();
    }

    [[noreturn]] void unload() {
        removeJobFiles(files_);
        close(lockFd_);
        _exit(0);  // bootout waits for this
    }

    const LaunchdJob& job_;
    JobFiles files_;
    int lockFd_;
    int logFd_;
    JobStatus status_;
    Clock::time_point lastStart_{};
    std::optional<Clock::time_point> restartAt_;
};

}  // namespace

void superviseJob(const LaunchdJob& job, int handshakeFd) {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    sigprocmask(SIG_SETMASK, &set, nullptr);

    const JobFiles files = jobFiles(job.label);
    std::vector<fs::path> made;
    std::string why;
    const int lockFd = takeJobLock(job.label, made, why);
    if (lockFd < 0) {
        removeFolders(made);
        writeAll(handshakeFd, why + "\n");
        _exit(1);
    }
    redirect(0, "/dev/null", O_RDONLY);
    redirect(1, "/dev/null", O_WRONLY);
    redirect(2, "/dev/null", O_WRONLY);
    closeOtherDescriptors(lockFd, handshakeFd);
    if (chdir("/") != 0) {
        // Staying in the caller's folder is harmless.
    }

    // The job's files, and the folders made for them, go with a refusal, so
    // that the next bootstrap starts clean.
    const auto refuse = [&](const std::string& reason) {
        writeAll(handshakeFd, reason + "\n");
        removeJobFiles(files);
        removeFolders(made);
        _exit(1);
    };
    std::string refusal;
    const int logFd = job.standardErrorPath.empty() ? -1 : openJobLog(job.standardErrorPath, refusal);
    if (!refusal.empty()) refuse(refusal);
    Supervisor supervisor(job, lockFd, logFd);
    if (!supervisor.load()) refuse("cannot write " + files.state.string() + ": " + std::strerror(errno));
    writeAll(handshakeFd, "ok\n");
    close(handshakeFd);
    supervisor.run();
}

}  // namespace kelvane::launchd
