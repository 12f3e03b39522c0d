#pragma once

#include <filesystem>
#include <string>

namespace kelvane {

// One Kelvane per user: an exclusive lock on a file in the user's runtime
// folder, held for the life of the process. The kernel releases it when the
// process ends, however it ends, so a crashed instance never blocks the next.
class SingleInstanceLock {
public:
    enum class Result {
        acquired,
        heldByAnother,  // another Kelvane of this user runs
        failed,         // the file cannot be opened or locked; see error()
    };

    // "$XDG_RUNTIME_DIR/app.vantrel.kelvane.lock", or the platform's runtime
    // folder for this user when that variable is unset.
    static std::filesystem::path defaultPath();

    explicit SingleInstanceLock(std::filesystem::path path);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    Result acquire();
    // Whether this object holds the lock.
    bool held() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::string error_;
};

}  // namespace kelvane
