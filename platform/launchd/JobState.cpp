/*
 * Keeps each job's state record and decides whether a process is truly that job's supervisor, from
 * /proc. FoundJob first tries the job's lock without blocking; only when that fails, because
 * someone holds it, is the record read. The process the record names is accepted only if a pidfd
 * opens for it, its start time matches the record, it runs the same executable as this process,
 * and it holds an flock on the same lock file. Only then is the pidfd kept, for signal and
 * waitForExit. Records are replaced whole, through a partial file renamed over the old one.
 */
#include "launchd/JobState.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sysroot/sysroot.hpp"

namespace kelvane::launchd {

std::filesystem::path stateDirectory() { return systemPath("/var/run/launchd-standin"); }

JobFiles jobFiles(const std::string& label) {
    const auto dir = stateDirectory();
    return {dir / (label + ".lock"), dir / (label + ".state"), dir / "disabled" / label};
}

std::filesystem::path serialFile() { return stateDirectory() / ".lock"; }

// The record is read as name and integer pairs; unknown names are skipped, and reading stops at
// the first pair that does not parse. "supervisor 812\nprogram 0\n" gives supervisor 812 with
// start and generation 0; a record without a supervisor line gives nothing.
std::optional<JobStatus> readJobStatus(const std::filesystem::path& stateFile) {
    std::ifstream in(stateFile);
    if (!in) return std::nullopt;
    JobStatus status;
    bool sawSupervisor = false;
    std::string name;
    long long value = 0;
    while (in >> name >> value) {
        if (name == "supervisor") {
            status.supervisor = static_cast<pid_t>(value);
            sawSupervisor = true;
        } else if (name == "started") {
            status.supervisorStart = static_cast<unsigned long long>(value);
        } else if (name == "program") {
            status.program = static_cast<pid_t>(value);
        } else if (name == "generation") {
            status.generation = static_cast<std::uint64_t>(value);
        }
    }
    if (!sawSupervisor) return std::nullopt;
    return status;
}

// A write of 0 bytes counts as failure, so the loop cannot spin forever.
bool writeAll(int fd, std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeJobStatus(const std::filesystem::path& stateFile, const JobStatus& status) {
    // Made afresh: whatever sits at the partial name (a link someone planted
    // there above all) is removed, never written through.
    const auto partial = stateFile.string() + ".part";
    unlink(partial.c_str());
    // O_EXCL with O_NOFOLLOW makes the open fail, instead of following it, if anything appears at
    // the name after the unlink.
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = "supervisor " + std::to_string(status.supervisor) + "\nstarted " +
                             std::to_string(status.supervisorStart) + "\nprogram " + std::to_string(status.program) +
                             "\ngeneration " + std::to_string(status.generation) + "\n";
    const bool written = writeAll(fd, text);
    // A close that fails can report a write error, so it fails the whole write too.
    if (close(fd) != 0 || !written) {
        unlink(partial.c_str());
        return false;
    }
    // rename swaps the whole file at once, so readers see the old record or the new one, never
    // part of either.
    return std::rename(partial.c_str(), stateFile.c_str()) == 0;
}

namespace {

// The program a process runs, as /proc shows it; a program replaced on disk
// since it started (a rebuild) still counts as itself.
std::string executableOf(const std::string& procEntry) {
    std::error_code error;
    std::string path = std::filesystem::read_symlink(procEntry + "/exe", error).string();
    // An unreadable link gives an empty string. FoundJob requires its own path to be non-empty, so
    // two empty results never match.
    if (error) return {};
    const std::string deleted = " (deleted)";
    // "/opt/tool (deleted)" becomes "/opt/tool".
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// The fields of /proc/<pid>/stat from the third, the state, on; none once
// the process is gone.
std::vector<std::string> statFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces; the fields after it are plain.
    const auto close = stat.rfind(')');
    // A missing or unreadable file reads as empty, has no ')', and gives no fields.
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    return {std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
}

// Whether process `pid` holds a lock on the file `lock` through a
// descriptor of its own: /proc/<pid>/fd names each open file, and
// /proc/<pid>/fdinfo lists the locks taken through each.
bool holdsLock(pid_t pid, const struct stat& lock) {
    const std::string entry = "/proc/" + std::to_string(pid);
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator(entry + "/fd", error)) {
        struct stat opened {};
        // stat follows the fd link to the open file, and matching device and inode mean it is the
        // lock file itself.
        if (::stat(fd.path().c_str(), &opened) != 0 || opened.st_dev != lock.st_dev || opened.st_ino != lock.st_ino)
            continue;
        std::ifstream info(entry + "/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            // " FLOCK " passes only flock locks, the kind the supervisor takes, and not POSIX
            // record locks.
            if (line.starts_with("lock:") && line.find(" FLOCK ") != std::string::npos) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<unsigned long long> processStartTime(pid_t pid) {
    const std::vector<std::string> fields = statFields(pid);
    // fields[0] is field 3, so field 22 is index 22 - 3 = 19.
    constexpr std::size_t kStartTime = 22 - 3;
    unsigned long long start = 0;
    // Fewer than 20 fields, or a value that does not parse, gives nothing.
    if (fields.size() <= kStartTime || !(std::istringstream(fields[kStartTime]) >> start)) return std::nullopt;
    return start;
}

bool processRunning(pid_t pid) {
    const std::vector<std::string> fields = statFields(pid);
    // "Z" is a zombie and "X" a dead process.
    return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

std::string refusedLinkText(const std::string& path) {
    return path + " is a symbolic link, which launchd does not write through";
}

bool onlyRootCanOpen(int fd) {
    struct stat info {};
    // With an ACL the group bits are its mask: none leaves its entries nothing.
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

FoundJob::FoundJob(const std::string& label) {
    const JobFiles files = jobFiles(label);
    // No lock file, or a link at its name, leaves the job unloaded with no pidfd.
    const int lockFd = open(files.lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd < 0) return;
    struct stat lock {};
    // Nobody holding it: a left-over file of a supervisor that was killed.
    const bool held = flock(lockFd, LOCK_EX | LOCK_NB) != 0 && fstat(lockFd, &lock) == 0;
    const auto status = held ? readJobStatus(files.state) : std::nullopt;
    if (status && status->supervisor > 0) {
        // The pidfd keeps pointing at this process even if its PID is later reused, so signal
        // reaches the process that was checked.
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, status->supervisor, 0));
        const std::string self = executableOf("/proc/self");
        const bool isSupervisor = pidfd_ >= 0 && processStartTime(status->supervisor) == status->supervisorStart &&
                                  !self.empty() && executableOf("/proc/" + std::to_string(status->supervisor)) == self &&
                                  holdsLock(status->supervisor, lock);
        if (isSupervisor) supervisor_ = status;
    }
    // A job counts as loaded either through a verified supervisor or through a lock held on a file
    // that only root can open.
    loaded_ = supervisor_ || (held && onlyRootCanOpen(lockFd));
    close(lockFd);
    // Without a verified supervisor the pidfd is dropped, so signal and waitForExit then return
    // false.
    if (!supervisor_ && pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
}

FoundJob::~FoundJob() {
    if (pidfd_ >= 0) close(pidfd_);
}

bool FoundJob::signal(int signal) const {
    return pidfd_ >= 0 && syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0;
}

bool FoundJob::waitForExit(std::chrono::steady_clock::time_point deadline) const {
    if (pidfd_ < 0) return false;
    for (;;) {
        // The time left is recomputed on each pass, so an interrupted poll does not extend the
        // wait. A deadline already past is clamped to 0, and poll then returns at once.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd exited{pidfd_, POLLIN, 0};
        // Readable once the process has ended.
        const int ready = poll(&exited, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready > 0) return true;
        if (ready == 0) return false;
        // Any poll error other than EINTR ends the wait with false.
        if (errno != EINTR) return false;
    }
}

}  // namespace kelvane::launchd
