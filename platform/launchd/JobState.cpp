#include "launchd/JobState.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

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
        } else if (name == "program") {
            status.program = static_cast<pid_t>(value);
        } else if (name == "generation") {
            status.generation = static_cast<std::uint64_t>(value);
        }
    }
    if (!sawSupervisor) return std::nullopt;
    return status;
}

bool writeJobStatus(const std::filesystem::path& stateFile, const JobStatus& status) {
    const auto partial = stateFile.string() + ".part";
    {
        std::ofstream out(partial, std::ios::trunc);
        if (!out) return false;
        out << "supervisor " << status.supervisor << "\nprogram " << status.program << "\ngeneration "
            << status.generation << "\n";
        if (!out.flush()) return false;
    }
    return std::rename(partial.c_str(), stateFile.c_str()) == 0;
}

bool isLoaded(const std::string& label, int* lockFd) {
    const int fd = open(jobFiles(label).lock.c_str(), O_RDWR | O_CLOEXEC);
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
