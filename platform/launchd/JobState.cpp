#include "launchd/JobState.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = "supervisor " + std::to_string(status.supervisor) + "\nstarted " +
                             std::to_string(status.supervisorStart) + "\nprogram " + std::to_string(status.program) +
                             "\ngeneration " + std::to_string(status.generation) + "\n";
    const bool written = writeAll(fd, text);
    if (close(fd) != 0 || !written) {
        unlink(partial.c_str());
        return false;
    }
    return std::rename(partial.c_str(), stateFile.c_str()) == 0;
}

namespace {

// The program a process runs, as /proc shows it; a program replaced on disk
// since it started (a rebuild) still counts as itself.
std::string executableOf(const std::string& procEntry) {
    std::error_code error;
    std::string path = std::filesystem::read_symlink(procEntry + "/exe", error).string();
    if (error) return {};
    const std::string deleted = " (deleted)";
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
        if (::stat(fd.path().c_str(), &opened) != 0 || opened.st_dev != lock.st_dev || opened.st_ino != lock.st_ino)
            continue;
        std::ifstream info(entry + "/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            if (line.starts_with("lock:") && line.find(" FLOCK ") != std::string::npos) return true;
        }
    }
    return false;
}

}  // namespace

std::optional<unsigned long long> processStartTime(pid_t pid) {
    const std::vector<std::string> fields = statFields(pid);
    constexpr std::size_t kStartTime = 22 - 3;
    unsigned long long start = 0;
    if (fields.size() <= kStartTime || !(std::istringstream(fields[kStartTime]) >> start)) return std::nullopt;
    return start;
}

bool processRunning(pid_t pid) {
    const std::vector<std::string> fields = statFields(pid);
    return !fields.empty() && fields[0] != "Z" && fields[0] != "X";
}

bool signalSupervisor(const JobStatus& status, int lockFd, int signal) {
    struct stat lock {};
    if (status.supervisor <= 0 || fstat(lockFd, &lock) != 0) return false;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, status.supervisor, 0));
    if (pidfd < 0) return false;
    const std::string entry = "/proc/" + std::to_string(status.supervisor);
    const std::string self = executableOf("/proc/self");
    const bool isSupervisor = processStartTime(status.supervisor) == status.supervisorStart && !self.empty() &&
                              executableOf(entry) == self && holdsLock(status.supervisor, lock);
    const bool sent = isSupervisor && syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0;
    close(pidfd);
    return sent;
}

std::string refusedLinkText(const std::string& path) {
    return path + " is a symbolic link, which launchd does not write through";
}

bool isLoaded(const std::string& label, int* lockFd) {
    const int fd = open(jobFiles(label).lock.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // Nobody holds it: a left-over file of a supervisor that was killed.
        close(fd);
        return false;
    }
    if (lockFd != nullptr) *lockFd = fd;
    else close(fd);
    return true;
}

}  // namespace kelvane::launchd
