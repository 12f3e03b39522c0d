#include "shell/SingleInstanceLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QStandardPaths>

#include "protocol/KelvaneConstants.hpp"

namespace kelvane {

std::filesystem::path SingleInstanceLock::defaultPath() {
    // Qt reads XDG_RUNTIME_DIR and, without it, makes a private folder for the user.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return std::filesystem::path(folder.toStdString()) /
           (std::string(KelvaneConstants::bundleID) + ".lock");
}

SingleInstanceLock::SingleInstanceLock(std::filesystem::path path) : path_(std::move(path)) {}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

SingleInstanceLock::Result SingleInstanceLock::acquire() {
    if (fd_ >= 0) return Result::acquired;
    // Close-on-exec: a program the application starts (the installer's
    // script) must not keep the lock after the application ends.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = path_.string() + ": " + std::strerror(errno);
        return Result::failed;
    }
    int status;
    do {
        status = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        const int lockError = errno;
        ::close(fd);
        if (lockError == EWOULDBLOCK) return Result::heldByAnother;
        error_ = path_.string() + ": " + std::strerror(lockError);
        return Result::failed;
    }
    fd_ = fd;
    return Result::acquired;
}

}  // namespace kelvane
