// launchctl: the launchd stand-in. It knows the system domain and exactly the
// forms the daemon installer writes:
//   launchctl bootstrap system PLIST
//   launchctl bootout system/LABEL
//   launchctl enable system/LABEL
//   launchctl kickstart -k system/LABEL
//   launchctl print system/LABEL
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launchd/JobState.hpp"
#include "launchd/JobSupervisor.hpp"
#include "launchd/LaunchdPlist.hpp"
#include "sysroot/SafeFolders.hpp"

namespace {

using namespace kelvane::launchd;
using Clock = std::chrono::steady_clock;

constexpr int kUsage = 64;
constexpr int kIOError = 5;
constexpr int kAlreadyLoaded = 37;
constexpr int kNotFound = 113;
constexpr int kTimedOut = 60;
constexpr std::size_t kMaxPlistBytes = 1 << 20;

int usage() {
    std::fprintf(stderr,
                 "Usage: launchctl bootstrap system PLIST\n"
                 "       launchctl bootout system/LABEL\n"
                 "       launchctl enable system/LABEL\n"
                 "       launchctl kickstart -k system/LABEL\n"
                 "       launchctl print system/LABEL\n");
    return kUsage;
}

std::optional<std::string> serviceLabel(const std::string& target) {
    const std::string prefix = "system/";
    if (target.rfind(prefix, 0) != 0) return std::nullopt;
    std::string label = target.substr(prefix.size());
    if (!isValidLabel(label)) return std::nullopt;
    return label;
}

// Why root must not write in `folder`, launchd's state folder or one below
// it: a link there, or a folder on the way that others can change (or that
// holds a link others could point elsewhere), or whose default ACL would let
// them change what root makes. (The job's supervisor makes the state folder,
// and looks again at what it made.)
std::optional<std::string> stateFolderRefused(const std::filesystem::path& folder) {
    if (std::filesystem::is_symlink(stateDirectory())) return refusedLinkText(stateDirectory().string());
    return kelvane::unsafeFolderOnTheWay(folder.string());
}

int bootstrapFailed(int code, const std::string& why) {
    std::fprintf(stderr, "%s\nBootstrap failed: %d: %s\n", why.c_str(), code, std::strerror(code == kAlreadyLoaded ? EALREADY : EIO));
    return code;
}

int bootstrap(const std::string& path) {
    // launchd loads only property lists that no one but root can change.
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return bootstrapFailed(kIOError, path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode) || info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return bootstrapFailed(kIOError, path + ": Path had bad ownership/permissions");
    std::ifstream in(path, std::ios::binary);
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return bootstrapFailed(kIOError, path + ": cannot be read");
    if (xml.size() > kMaxPlistBytes) return bootstrapFailed(kIOError, path + ": too large");

    LaunchdJob job;
    try {
        job = parseJob(xml);
    } catch (const PlistError& error) {
        return bootstrapFailed(kIOError, path + ": invalid property list: " + error.what());
    }
    const JobFiles files = jobFiles(job.label);
    if (std::filesystem::exists(files.disabledMark))
        return bootstrapFailed(kIOError, "Service is disabled: " + job.label);
    if (const auto refused = stateFolderRefused(stateDirectory())) return bootstrapFailed(kIOError, *refused);
    if (FoundJob(job.label).loaded()) return bootstrapFailed(kAlreadyLoaded, "Service already loaded: " + job.label);

    int handshake[2];
    if (pipe2(handshake, O_CLOEXEC) != 0) return bootstrapFailed(kIOError, std::strerror(errno));
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return bootstrapFailed(kIOError, std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        // Twice, so the supervisor belongs to no one's session and no one waits for it.
        close(handshake[0]);
        setsid();
        const pid_t supervisor = fork();
        if (supervisor == 0) superviseJob(job, handshake[1]);
        _exit(supervisor < 0 ? 1 : 0);
    }
    close(handshake[1]);
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    std::string reply;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(handshake[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(handshake[0]);
    if (reply == "ok\n") return 0;
    if (reply == "already loaded\n") return bootstrapFailed(kAlreadyLoaded, "Service already loaded: " + job.label);
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    return bootstrapFailed(kIOError, reply.empty() ? "the job's supervisor did not start" : reply);
}

// What a boot-out that timed out leaves: the job loaded, its program
// running or not.
std::string bootoutUnfinished(const std::string& label, const JobStatus& supervisor) {
    const auto now = readJobStatus(jobFiles(label).state);
    const pid_t program = now ? now->program : supervisor.program;
    const std::string which = " (pid " + std::to_string(supervisor.supervisor) + ")";
    if (program > 0 && processRunning(program))
        return "Boot-out of " + label + " did not finish: its program (pid " + std::to_string(program) +
               ") still runs, under its supervisor" + which;
    return "Boot-out of " + label + " did not finish: its program has stopped, but its supervisor" + which +
           " has not exited";
}

int bootout(const std::string& label) {
    const FoundJob job(label);
    if (!job.loaded()) {
        std::fprintf(stderr, "Boot-out failed: %d: Could not find specified service\n", kNotFound);
        return kNotFound;
    }
    if (!job.signal(SIGTERM)) {
        // Gone meanwhile (another boot-out), or a record naming some other process.
        if (!FoundJob(label).loaded()) return 0;
        std::fprintf(stderr, "%s does not name the job's supervisor: nothing was signalled\nBoot-out failed: %d: %s\n",
                     jobFiles(label).state.c_str(), kIOError, std::strerror(EIO));
        return kIOError;
    }
    // Returns once the supervisor has stopped the program, removed the job's
    // files and exited.
    if (!job.waitForExit(Clock::now() + kExitGrace + std::chrono::seconds(10))) {
        std::fprintf(stderr, "%s\nBoot-out failed: %d: Operation timed out\n",
                     bootoutUnfinished(label, *job.supervisor()).c_str(), kTimedOut);
        return kTimedOut;
    }
    return 0;
}

int enable(const std::string& label) {
    const std::filesystem::path mark = jobFiles(label).disabledMark;
    if (const auto refused = stateFolderRefused(mark.parent_path())) {
        std::fprintf(stderr, "%s\nCould not enable service: %s\n", refused->c_str(), std::strerror(EIO));
        return 1;
    }
    std::error_code error;
    std::filesystem::remove(mark, error);
    if (error) {
        std::fprintf(stderr, "Could not enable service: %s\n", error.message().c_str());
        return 1;
    }
    return 0;
}

int kickstartKill(const std::string& label) {
    const JobFiles files = jobFiles(label);
    const FoundJob job(label);
    if (!job.loaded()) {
        std::fprintf(stderr, "Could not find service \"%s\" in domain for system\n", label.c_str());
        return kNotFound;
    }
    if (!job.signal(SIGUSR1)) {
        std::fprintf(stderr, "Could not kickstart service \"%s\": %s does not name the job's supervisor\n",
                     label.c_str(), files.state.c_str());
        return kIOError;
    }
    // Returns once the program has been started again.
    const auto deadline = Clock::now() + kExitGrace + std::chrono::seconds(10);
    for (;;) {
        const auto now = readJobStatus(files.state);
        if (now && now->generation > job.supervisor()->generation) return 0;
        if (!FoundJob(label).loaded() || Clock::now() > deadline) {
            std::fprintf(stderr, "Could not kickstart service \"%s\"\n", label.c_str());
            return kIOError;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// What the installer looks at while the daemon starts: whether the program
// runs, as which process, and how many times it was started. Only a record
// naming the job's supervisor is shown: a job whose supervisor is gone is
// not loaded, and its record no longer says what runs.
int print(const std::string& label) {
    const FoundJob job(label);
    if (!job.loaded()) {
        std::fprintf(stderr, "Could not find service \"%s\" in domain for system\n", label.c_str());
        return kNotFound;
    }
    const auto& status = job.supervisor();
    if (!status) {
        std::fprintf(stderr, "Could not print service \"%s\": %s does not name the job's supervisor\n", label.c_str(),
                     jobFiles(label).state.c_str());
        return kIOError;
    }
    std::printf("system/%s = {\n\tstate = %s\n\truns = %llu\n", label.c_str(),
                status->program > 0 ? "running" : "not running", static_cast<unsigned long long>(status->generation));
    if (status->program > 0) std::printf("\tpid = %d\n", static_cast<int>(status->program));
    std::printf("}\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];
    const bool known = (command == "bootstrap" && args.size() == 3 && args[1] == "system") ||
                       (command == "bootout" && args.size() == 2) || (command == "enable" && args.size() == 2) ||
                       (command == "kickstart" && args.size() == 3 && args[1] == "-k") ||
                       (command == "print" && args.size() == 2);
    if (!known) return usage();
    if (geteuid() != 0) {
        std::fprintf(stderr, "%s failed: 1: Operation not permitted\n", command.c_str());
        return 1;
    }
    if (command == "bootstrap") return bootstrap(args[2]);
    const auto label = serviceLabel(args.back());
    if (!label) {
        std::fprintf(stderr, "Unrecognized target specifier: %s\n", args.back().c_str());
        return usage();
    }
    if (command == "bootout") return bootout(*label);
    if (command == "enable") return enable(*label);
    if (command == "print") return print(*label);
    return kickstartKill(*label);
}
