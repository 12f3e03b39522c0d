#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "daemon/ConsoleOwner.hpp"
#include "daemon/HelperDaemonState.hpp"
#include "daemon/HelperLog.hpp"
#include "daemon/UptimeClock.hpp"

namespace kelvane {

struct HelperDaemonOptions {
    std::string socketPath;
    ConsoleOwnerPaths console;
    UptimeClock clock;
    std::chrono::milliseconds tickInterval{2000};
    HelperLogSink log;
    // Take SIGTERM and SIGINT on a thread of our own. The caller must have
    // blocked both in every thread first (blockStopSignals()).
    bool watchStopSignals = false;
    // Where the HID temperature services are looked up; empty for the build's
    // default.
    std::string hidLibraryPath;

    // The installed daemon's settings: the socket of the product constants,
    // the system's console, the system uptime and standard error.
    static HelperDaemonOptions system();
};

// Blocks SIGTERM and SIGINT in the calling thread (and so in every thread it
// starts later) and ignores SIGPIPE. Call first thing in main: a signal that
// is ignored rather than blocked would be discarded, not waited for.
void blockStopSignals();

// The whole kelvane-helper process: start-up, the accept loop, the 2-second
// tick, stop signals and shutdown.
class HelperDaemon {
public:
    explicit HelperDaemon(HelperDaemonOptions options);
    ~HelperDaemon();
    HelperDaemon(const HelperDaemon&) = delete;
    HelperDaemon& operator=(const HelperDaemon&) = delete;

    // Start-up, then serves until the accept loop fails for good. Returns the
    // exit status: 1 for a failed start-up (another daemon on the socket
    // included) or a fatal accept error. A stop signal ends the process from
    // the signal thread, with status 0 once every fan is back in automatic
    // and 1 when one is still forced after a second of retries, or when the
    // device has not let the fans be released 4 s after the signal (the
    // service manager's grace is 5 s).
    int run();

    // The listening socket once bound (-1 before); for tests.
    int listeningSocket() const { return listenFd_.load(); }
    // Present once start-up has opened the SMC.
    HelperDaemonState* state() { return state_.get(); }

private:
    int startUp();
    // Takes the lock beside the socket ("<socket>.lock") for the life of the
    // process; 1 (said why) when another daemon holds it or it cannot be had.
    int lockInstance();
    int acceptLoop();
    void serveConnection(int fd);
    void startTicker();
    void stopTicker();
    void tickLoop();
    void watchSignals();
    [[noreturn]] void stopOnSignal(int signalNumber);
    void log(const std::string& message) const;

    HelperDaemonOptions options_;
    std::unique_ptr<HelperDaemonState> state_;
    std::atomic<int> listenFd_{-1};
    int instanceLock_ = -1;

    std::thread ticker_;
    std::mutex tickerMutex_;
    std::condition_variable tickerWake_;
    bool tickerStop_ = false;
};

}  // namespace kelvane
