#include "daemon/HelperDaemon.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "daemon/HelperConnection.hpp"
#include "daemon/HelperFanRelease.hpp"
#include "daemon/HelperRequestHandler.hpp"
#include "daemon/HelperTick.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "sysroot/sysroot.hpp"

namespace kelvane {

namespace {

constexpr int kListenBacklog = 16;
// How long a stopping daemon keeps trying to hand the fans back.
constexpr auto kExitReleaseWindow = std::chrono::milliseconds(1000);
// The service manager kills a daemon 5 s after asking it to stop; by this
// time after the signal the stop has said its last word, whatever the device
// does.
constexpr auto kStopDeadline = std::chrono::milliseconds(4000);

void sleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }
// The path field of a UNIX socket address on every platform we ship on.
constexpr size_t kMaxSocketPathBytes = 104;

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// "<what>: <the system's reason>; exiting."
std::string failureText(const std::string& what, int error) { return what + ": " + std::strerror(error) + "; exiting."; }

// A path that does not fit an address is refused rather than cut short,
// which would bind (and later remove) some other file.
bool fitsSocketAddress(const std::string& path) {
    return path.size() + 1 <= kMaxSocketPathBytes && path.size() + 1 <= sizeof(sockaddr_un::sun_path);
}

// Binds to the path as given.
int bindTo(int fd, const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!fitsSocketAddress(path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length);
}

// Whether something already accepts connections on the socket at `path`: a
// daemon serving there must be left alone, whatever this one was started for.
bool socketAnswers(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() + 1 > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // A daemon busy with a long request has a full backlog: the connect then
    // waits, and its time-out still means somebody is there.
    timeval timeout{};
    timeout.tv_sec = 2;
    ::setsockopt(probe, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    int rc;
    do {
        rc = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    const bool busy = rc != 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT);
    ::close(probe);
    return rc == 0 || busy;
}

}  // namespace

HelperDaemonOptions HelperDaemonOptions::system() {
    HelperDaemonOptions options;
    options.socketPath = systemPath(KelvaneConstants::socketPath);
    options.console = ConsoleOwnerPaths::system();
    options.clock = systemUptime;
    options.log = writeHelperLogToStderr;
    options.watchStopSignals = true;
    return options;
}

void blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

HelperDaemon::HelperDaemon(HelperDaemonOptions options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = systemUptime;
    if (!options_.log) options_.log = writeHelperLogToStderr;
}

HelperDaemon::~HelperDaemon() {
    stopTicker();
    const int fd = listenFd_.exchange(-1);
    if (fd >= 0) ::close(fd);
    if (instanceLock_ >= 0) ::close(instanceLock_);
}

void HelperDaemon::log(const std::string& message) const { options_.log(helperLogLine(message)); }

int HelperDaemon::run() {
    if (const int status = startUp(); status != 0) return status;
    return acceptLoop();
}

int HelperDaemon::startUp() {
    if (::geteuid() != 0) {
        log("Must run as root to write AppleSMC fan keys.");
        return 1;
    }
    if (!fitsSocketAddress(options_.socketPath)) {
        log(failureText("Cannot bind " + options_.socketPath, ENAMETOOLONG));
        return 1;
    }
    // Checked before the SMC is touched: the fans belong to that daemon. The
    // lock comes first: two daemons started at once would both find no
    // socket and both bind; an older daemon may serve without the lock.
    if (const int status = lockInstance(); status != 0) return status;
    if (socketAnswers(options_.socketPath)) {
        log("Another daemon is running on " + options_.socketPath + "; exiting.");
        return 1;
    }
    std::shared_ptr<SMCClient> smc;
    try {
        smc = std::make_shared<SMCClient>();
    } catch (const SMCError& error) {
        log("Failed to open AppleSMC: " + error.errorDescription());
        return 1;
    }
    // Whatever an earlier daemon left forced has no heartbeat behind it any
    // more, and this process starts with manual control off.
    const FanRelease leftover = releaseLeftoverFanControl(*smc);

    auto sensors = options_.hidLibraryPath.empty() ? std::make_unique<SensorMonitor>(smc)
                                                   : std::make_unique<SensorMonitor>(smc, options_.hidLibraryPath);
    state_ = std::make_unique<HelperDaemonState>(smc, std::move(sensors), options_.clock());
    if (!leftover.complete()) {
        // The tick keeps trying from its first run.
        state_->isManualActive = true;
        state_->releasePending = true;
        reportRelease(*state_, leftover, options_.log);
    }

    ::signal(SIGPIPE, SIG_IGN);
    ::unlink(options_.socketPath.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        log(failureText("Cannot make a socket for " + options_.socketPath, errno));
        return 1;
    }
    listenFd_ = fd;
    if (options_.watchStopSignals) std::thread([this] { watchSignals(); }).detach();

    // Reachable by the user's application; the peer check decides who is
    // served. The socket is made with its mode: a chmod by path afterwards
    // would follow a link swapped in at its name in the meantime. No other
    // thread makes files during start-up.
    const mode_t earlierMask = ::umask(0111);
    const int bound = bindTo(fd, options_.socketPath);
    ::umask(earlierMask);
    if (bound != 0) {
        log(failureText("Cannot bind " + options_.socketPath, errno));
        return 1;
    }
    if (::listen(fd, kListenBacklog) != 0) {
        log(failureText("Cannot listen on " + options_.socketPath, errno));
        return 1;
    }
    startTicker();
    int fanCount = 0;
    {
        // The tick and the signal thread may use the SMC from here on.
        std::lock_guard<std::mutex> guard(state_->lock);
        fanCount = state_->smc->fanCount();
    }
    log("Listening on " + options_.socketPath + " (fans: " + std::to_string(fanCount) + ")");
    return 0;
}

int HelperDaemon::lockInstance() {
    const std::string path = options_.socketPath + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ELOOP) {
        log(path + " is a symbolic link, which the daemon does not write through; exiting.");
        return 1;
    }
    if (fd < 0) {
        log(failureText("Cannot open the lock " + path, errno));
        return 1;
    }
    instanceLock_ = fd;
    // Held until the process ends; the file itself stays, so that no daemon
    // ever locks a file another has just removed.
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    if (errno != EWOULDBLOCK) {
        log(failureText("Cannot lock " + path, errno));
        return 1;
    }
    log("Another daemon is running on " + options_.socketPath + "; exiting.");
    return 1;
}

int HelperDaemon::acceptLoop() {
    const int fd = listenFd_.load();
    while (true) {
        const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
            serveConnection(connection);
            ::close(connection);
            continue;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;

        // The daemon cannot serve any more; leave nothing forced behind and
        // let launchd see a failure and start a fresh one.
        const int error = errno;
        stopTicker();
        FanRelease outcome;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            outcome = releaseFansBeforeExit(*state_, kExitReleaseWindow, sleepFor);
        }
        const int closing = listenFd_.exchange(-1);
        if (closing >= 0) ::close(closing);
        ::unlink(options_.socketPath.c_str());
        log(std::string("accept failed: ") + std::strerror(error) + "; " +
            (outcome.complete() ? "restored Auto fan control, exiting."
                                : fanReleaseFailureText(outcome) + " " + exitingText(outcome)));
        return 1;
    }
}

void HelperDaemon::serveConnection(int fd) {
    const std::optional<uid_t> peer = HelperConnection::peerUid(fd);
    if (!peer || !mayServePeer(*peer, options_.console)) return;
    HelperConnection::applyTimeouts(fd);

    const std::string request = HelperConnection::readRequest(fd);
    std::string reply;
    try {
        reply = handleHelperRequestBytes(*state_, request, options_.clock, options_.log).encode();
    } catch (const std::exception&) {
        return;  // a reply that cannot be encoded is not sent at all
    }
    reply.push_back('\n');
    HelperConnection::writeReply(fd, reply);
}

void HelperDaemon::startTicker() {
    {
        std::lock_guard<std::mutex> guard(tickerMutex_);
        tickerStop_ = false;
    }
    ticker_ = std::thread([this] { tickLoop(); });
}

void HelperDaemon::stopTicker() {
    {
        std::lock_guard<std::mutex> guard(tickerMutex_);
        tickerStop_ = true;
    }
    tickerWake_.notify_all();
    if (ticker_.joinable()) ticker_.join();
}

void HelperDaemon::tickLoop() {
    using Clock = std::chrono::steady_clock;
    const auto interval = options_.tickInterval;
    auto next = Clock::now() + interval;
    // While the emergency's hold waits for the thermal unlock it is tried
    // again between ticks, taking the state lock only for each try.
    bool awaitingUnlock = false;
    std::unique_lock<std::mutex> lock(tickerMutex_);
    while (true) {
        const auto wake = awaitingUnlock ? std::min(next, Clock::now() + HelperSafety::unlockRetry) : next;
        if (tickerWake_.wait_until(lock, wake, [this] { return tickerStop_; })) break;
        lock.unlock();
        const bool tickDue = Clock::now() >= next;
        awaitingUnlock = tickDue ? runHelperTick(*state_, options_.clock, options_.log)
                                 : retryEmergencyHold(*state_, options_.log);
        lock.lock();
        if (!tickDue) continue;
        // A tick held up by a long request is not repeated to catch up.
        const auto now = Clock::now();
        while (next <= now) next += interval;
    }
}

void HelperDaemon::watchSignals() {
    const sigset_t set = stopSignals();
    int signalNumber = 0;
    while (sigwait(&set, &signalNumber) != 0) {
    }
    stopOnSignal(signalNumber);
}

void HelperDaemon::stopOnSignal(int signalNumber) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + kStopDeadline;
    log("Caught signal " + std::to_string(signalNumber) + ", restoring fans to Auto.");

    // The release runs on a thread of its own: a device that stopped
    // answering can hold it, or the tick or request ahead of it, for longer
    // than the grace. It is abandoned at the deadline, not awaited.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<FanRelease> release;
    };
    auto outcome = std::make_shared<Outcome>();
    std::thread([this, outcome, deadline] {
        // The lock stays held until the process is gone, so no request or
        // tick can force a fan after this.
        state_->lock.lock();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        FanRelease release = releaseFansBeforeExit(
            *state_, std::clamp(left, std::chrono::milliseconds(0), kExitReleaseWindow), sleepFor);
        std::lock_guard<std::mutex> guard(outcome->mutex);
        outcome->release = std::move(release);
        outcome->done.notify_all();
    }).detach();

    std::optional<FanRelease> release;
    {
        std::unique_lock<std::mutex> guard(outcome->mutex);
        outcome->done.wait_until(guard, deadline, [&] { return outcome->release.has_value(); });
        release = outcome->release;
    }
    int status = 0;
    // Said as it is, and with a failing status for whoever stopped us.
    if (!release) {
        log("Automatic fan control not restored: AppleSMC did not answer in time. Exiting with fans possibly still "
            "forced.");
        status = 1;
    } else if (!release->complete()) {
        log(fanReleaseFailureText(*release) + " " + exitingText(*release));
        status = 1;
    } else {
        log("Automatic fan control restored for every fan.");
    }
    const int fd = listenFd_.exchange(-1);
    if (fd >= 0) ::close(fd);
    ::unlink(options_.socketPath.c_str());
    std::fflush(stderr);
    ::_exit(status);
}

}  // namespace kelvane
