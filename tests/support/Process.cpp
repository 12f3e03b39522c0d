/*
 * Starts a child program with fork and execve, with its stdout and stderr on two pipes. A reader
 * thread (pump) appends the pipe output to out_ and err_ under outputMutex_. The child gets a
 * merged environment, stdin from /dev/null, an empty signal mask, optionally a working directory
 * and identity, and SIGKILL when the starting thread ends. reap() collects the exit status once
 * and caches it in status_. wait() polls reap() and then waits briefly for pump to report the
 * pipes drained, and the destructor kills an unreaped child before stopping and joining the
 * reader.
 */
#include "support/Process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

// The process environment, read directly to copy the parent's variables.
extern char** environ;

namespace kelvane::test {

namespace {

// Starts from the parent's variables, removes unsetEnv, then applies env, so a name listed in both
// ends with env's value. For example, an inherited PATH=/bin with env {PATH: /x} gives PATH=/x.
// Entries without '=' are dropped, and the map sorts the result by name.
std::vector<std::string> buildEnvironment(const ProcessOptions& options) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        if (eq == std::string::npos) continue;
        merged[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& name : options.unsetEnv) merged.erase(name);
    for (const auto& [name, value] : options.env) merged[name] = value;
    std::vector<std::string> result;
    result.reserve(merged.size());
    for (const auto& [name, value] : merged) result.push_back(name + "=" + value);
    return result;
}

// The pointers point into `strings`, which must stay alive and unresized while they are used. The
// trailing null ends the list, as execve expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

Process::Process(std::vector<std::string> argv, ProcessOptions options) {
    if (argv.empty()) throw std::invalid_argument("Process: empty argv");
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls may run in a multi-threaded parent.
    std::vector<std::string> envStrings = buildEnvironment(options);
    // Both pointer lists are built from locals that stay alive through execve in the child.
    std::vector<char*> envp = pointers(envStrings);
    std::vector<char*> args = pointers(argv);
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC keeps the original pipe ends out of the new program; the dup2 copies onto stdout
    // and stderr do not carry the flag, so only they survive exec.
    if (pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("Process: pipe failed");
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        throw std::runtime_error("Process: pipe failed");
    }
    const char* cwd = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
    // Recorded before fork, so the child can tell whether the parent died before PR_SET_PDEATHSIG
    // took effect.
    const pid_t parent = getpid();

    started_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ < 0) {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
        throw std::runtime_error("Process: fork failed");
    }
    if (pid_ == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        sigset_t none;
        sigemptyset(&none);
        // The signal mask is inherited across fork and exec, so anything blocked in the parent's
        // thread is unblocked for the child.
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        // Exit code 126 marks a failure in setting up the child and 127 a failed execve, so the
        // two can be told apart.
        if (cwd != nullptr && chdir(cwd) != 0) _exit(126);
        if (options.uid) {
            // Without a gid, the uid's number is used as the gid. Supplementary groups and the gid
            // are dropped before setuid, which would otherwise take away the right to change them.
            gid_t gid = options.gid ? *options.gid : static_cast<gid_t>(*options.uid);
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(*options.uid) != 0) _exit(126);
        }
        // A test killed by a time-out or a crash must not leave the child
        // running; set after the uid change, which clears it.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
        // execve takes args[0] as a path as given and does no PATH search.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // Closing the parent's write ends lets pump see EOF once the child and anything it spawned
    // have closed theirs.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    reader_ = std::thread([this] { pump(); });
}

Process::~Process() {
    // kill() also reaps, so the child never outlives the object as a zombie.
    if (!status_) kill();
    // A grandchild may still hold the pipes open; stop reading regardless.
    stopReading_ = true;
    if (reader_.joinable()) reader_.join();
}

void Process::pump() {
    // Drains both pipes until the child (and anything it spawned sharing them)
    // has closed them, so a chatty child never blocks on a full pipe.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0 && !stopReading_) {
        // The 100 ms poll time-out bounds how long a set stopReading_ goes unnoticed.
        int ready = poll(fds, 2, 100);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A retired pipe has fd -1. A hang-up with no data still sets revents, so the read
            // returns 0 and the pipe is retired.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> guard(outputMutex_);
                (i == 0 ? out_ : err_).append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                // EOF, or a read error other than an interruption, retires that pipe.
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& entry : fds) {
        if (entry.fd >= 0) close(entry.fd);
    }
    // drained_ is set under the mutex so that the predicate in wait() cannot miss the
    // notification.
    std::lock_guard<std::mutex> guard(outputMutex_);
    drained_ = true;
    drainedCv_.notify_all();
}

bool Process::reap(bool block) {
    // Once a status is cached, waitpid is not called again, because the pid may since belong to
    // another process.
    if (status_) return true;
    int raw = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &raw, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // A result of 0 (still running, under WNOHANG) or an error leaves status_ unset.
    if (r != pid_) return false;
    ExitStatus status;
    // For example, exit(3) gives code 3 and signal 0, and a SIGKILL gives code -1 and signal 9.
    if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
    status_ = status;
    return true;
}

bool Process::running() { return !reap(false); }

std::optional<ExitStatus> Process::wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 5 ms until the child is reaped or the deadline passes.
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The output is complete once the pipes reach EOF; a grandchild that kept
    // them open must not hang the test, hence the bounded wait.
    std::unique_lock<std::mutex> lock(outputMutex_);
    drainedCv_.wait_for(lock, std::chrono::seconds(2), [this] { return drained_; });
    // The status is returned even when the 2-second wait for drained pipes times out, and the
    // captured text may then be incomplete.
    return status_;
}

void Process::signal(int sig) {
    // Only an unreaped child is signalled, since a reaped pid may have been reused.
    if (!status_ && pid_ > 0) ::kill(pid_, sig);
}

ExitStatus Process::kill() {
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    return *status_;
}

std::string Process::stdoutText() const {
    std::lock_guard<std::mutex> guard(outputMutex_);
    return out_;
}

std::string Process::stderrText() const {
    std::lock_guard<std::mutex> guard(outputMutex_);
    return err_;
}

Process::Result Process::run(std::vector<std::string> argv, ProcessOptions options,
                             std::chrono::milliseconds timeout) {
    Process process(std::move(argv), std::move(options));
    Result result;
    result.status = process.wait(timeout);
    if (!result.status) {
        process.kill();
        // kill() has already reaped the child, so this only waits up to 2 seconds for the pipes to
        // drain.
        process.wait(std::chrono::milliseconds(0));  // collect the rest of the output
    }
    result.out = process.stdoutText();
    result.err = process.stderrText();
    return result;
}

}  // namespace kelvane::test
