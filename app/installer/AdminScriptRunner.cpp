/*
 * Runs a shell script with root rights and collects its output and status. forCurrentUser picks a
 * CommandScriptRunner that calls /bin/sh -c directly when already root, or one that goes through
 * pkexec, which asks for authorization. run spawns the command with the script as the -c argument,
 * standard input from /dev/null, and standard output and error on two pipes. It reads both pipes
 * through poll until each closes, then waits for the child and maps its status.
 */
#include "installer/AdminScriptRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace kelvane {

namespace {

// pkexec's exit status when authorization is not obtained; run reports it as a dismissal only for
// a runner that prompts.
constexpr int kPkexecDismissed = 126;

// Closes both ends on scope exit unless released.
struct Pipe {
    // -1 marks an end already closed, so closeAll may run more than once.
    int fds[2] = {-1, -1};
    void closeAll() {
        for (int& fd : fds) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
    ~Pipe() { closeAll(); }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// The script starts with no blocked signal and every signal at its default,
// whatever the calling thread blocks or this process ignores.
struct SpawnAttributes {
    posix_spawnattr_t attr;
    SpawnAttributes() {
        posix_spawnattr_init(&attr);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attr, &none);
        sigset_t all;
        sigfillset(&all);
        // SIGKILL and SIGSTOP are left out because their action cannot be changed.
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setsigdefault(&attr, &all);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
};

}  // namespace

std::unique_ptr<AdminScriptRunner> AdminScriptRunner::forCurrentUser() {
    if (geteuid() == 0) return std::make_unique<CommandScriptRunner>(CommandScriptRunner::asRoot());
    return std::make_unique<CommandScriptRunner>(CommandScriptRunner::throughPkexec());
}

CommandScriptRunner::CommandScriptRunner(std::vector<std::string> command, bool promptsForAuthorization)
    : command_(std::move(command)), promptsForAuthorization_(promptsForAuthorization) {}

CommandScriptRunner CommandScriptRunner::asRoot() { return CommandScriptRunner({"/bin/sh", "-c"}, false); }

CommandScriptRunner CommandScriptRunner::throughPkexec() {
    return CommandScriptRunner({"/usr/bin/pkexec", "/bin/sh", "-c"}, true);
}

AdminScriptResult CommandScriptRunner::run(const std::string& script) const {
    const std::string program = command_.empty() ? std::string() : command_.front();
    std::vector<char*> argv;
    for (const auto& arg : command_) argv.push_back(const_cast<char*>(arg.c_str()));
    // The script is the single argument after -c, so sh runs it as the command string.
    argv.push_back(const_cast<char*>(script.c_str()));
    argv.push_back(nullptr);

    Pipe out;
    Pipe err;
    // O_CLOEXEC keeps these ends out of the child's other descriptors; its copies on 1 and 2 come
    // from dup2, which clears the flag.
    if (pipe2(out.fds, O_CLOEXEC) != 0 || pipe2(err.fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot start " + program);

    SpawnActions spawn;
    // Standard input from /dev/null gives the script end-of-file instead of this process's input;
    // descriptors from 3 up are closed in the child.
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.fds[1], 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.fds[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);

    SpawnAttributes attributes;
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, program.c_str(), &spawn.actions, &attributes.attr, argv.data(), environ);
    if (spawnError != 0) throw std::system_error(spawnError, std::generic_category(), "cannot start " + program);
    // The parent closes its write ends, so each read returns 0 once the child and its descendants
    // have closed theirs.
    close(out.fds[1]);
    out.fds[1] = -1;
    close(err.fds[1]);
    err.fds[1] = -1;

    AdminScriptResult result;
    pollfd fds[2] = {{out.fds[0], POLLIN, 0}, {err.fds[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.standardOutput, &result.standardError};
    char buffer[65536];
    int remaining = 2;
    while (remaining > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            // Stop reading: closing both ends keeps the script from blocking
            // on a full pipe while it is waited for.
            out.closeAll();
            err.closeAll();
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // Only ready descriptors are read, up to 64 KiB per poll; a hang-up reads as 0 and
            // retires that pipe.
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                fds[i].fd = -1;  // poll skips negative descriptors
                --remaining;
                continue;
            }
            sinks[i]->append(buffer, static_cast<std::size_t>(n));
        }
    }

    int raw = 0;
    // Retries on EINTR; any other failure throws after the output has been collected.
    while (waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot wait for " + program);
    }
    // A death by signal maps to 128 plus the signal number, as shells report it; otherwise
    // exitStatus keeps its default.
    if (WIFEXITED(raw)) result.exitStatus = WEXITSTATUS(raw);
    else if (WIFSIGNALED(raw)) result.exitStatus = 128 + WTERMSIG(raw);
    result.authorizationDismissed = promptsForAuthorization_ && result.exitStatus == kPkexecDismissed;
    return result;
}

}  // namespace kelvane
