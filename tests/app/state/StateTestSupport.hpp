#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QSettings>
#include <QStringList>

#include "state/AppState.hpp"
#include "state/ApplicationLog.hpp"
#include "state/DaemonClient.hpp"
#include "state/DaemonInstaller.hpp"
#include "state/HardwareReader.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {

// Runs the event loop until `done` holds or `timeout` passes; returns `done()`.
// The default deadline is generous: it only costs time when a test fails.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Runs the event loop for `duration`.
void spinFor(std::chrono::milliseconds duration);

// Polls `state` as its timer would until `done` holds, asking `done` only
// between polls and starting none once it holds: what it sees is the outcome
// of the last poll.
bool pollBetweenPollsUntil(AppState& state, const std::function<bool()>& done);

// The application state on this machine's own services (the device and the
// daemon found through KELVANE_ROOT), with private settings and history
// under `dir`, its poll timer stopped.
std::unique_ptr<AppState> makeRealState(const TempDir& dir, const std::function<void(AppStateServices&)>& adjust = {});

FanSnapshot makeFan(int id, double minRPM, double maxRPM, FanMode mode = FanMode::auto_, double actualRPM = 2000);
TemperatureReading makeReading(const std::string& id, double celsius);

// Hardware whose fans and readings the test sets.
class FakeHardware final : public HardwareReader {
public:
    bool hasSMC() const override { return smc; }
    std::vector<FanSnapshot> readFans() override;
    std::vector<TemperatureReading> readAllSensors() override;

    void setFans(std::vector<FanSnapshot> value);
    void setReadings(std::vector<TemperatureReading> value);
    int sensorReads() const { return sensorReads_; }

    bool smc = true;

private:
    mutable std::mutex mutex_;
    std::vector<FanSnapshot> fans_;
    std::vector<TemperatureReading> readings_;
    std::atomic<int> sensorReads_{0};
};

// A daemon that records every request and answers through `respond`. By
// default it answers ok with the fans it holds; `unreachable` makes every
// request fail like a refused connection. Heartbeats can be held until
// released, to keep a poll in flight.
class FakeDaemon final : public DaemonClient {
public:
    struct Sent {
        HelperRequest request;
        int timeoutSeconds;
    };

    HelperResponse send(const HelperRequest& request, int timeoutSeconds) override;
    // Reports its process and the write at once; while fan commands (the
    // poll's setAllFans) are held, their reply waits until they are released
    // or the caller abandons it, like a daemon slow to answer.
    HelperResponse sendObserved(const HelperRequest& request, int timeoutSeconds,
                                const HelperExchangeHooks& hooks) override;

    std::vector<Sent> sent() const;
    std::vector<HelperAction> actions() const;
    int count(HelperAction action) const;
    void clear();

    void setUnreachable(bool value) { unreachable_ = value; }
    void setFans(std::optional<std::vector<FanSnapshot>> fans);
    void setEmergency(bool value) { emergency_ = value; }
    // The process id its connections report (a restarted daemon has another).
    void setProcessID(std::int64_t value) { processID_ = value; }
    // Overrides the reply for one action (ok false, a message ...).
    void setResponder(std::function<std::optional<HelperResponse>(const HelperRequest&)> responder);

    void holdHeartbeats();
    void releaseHeartbeats();
    // Whether a held heartbeat is waiting.
    bool heartbeatWaiting() const { return waiting_; }

    void holdFanCommands();
    void releaseFanCommands();
    // Whether a held fan command has been written and waits for its reply.
    bool fanCommandWaiting() const { return commandWaiting_; }
    // Held fan commands whose caller gave up waiting for the reply.
    int fanCommandsAbandoned() const { return commandsAbandoned_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    std::atomic<bool> waiting_{false};
    bool holdingCommands_ = false;
    std::atomic<bool> commandWaiting_{false};
    std::atomic<int> commandsAbandoned_{0};
    std::atomic<bool> unreachable_{false};
    std::atomic<bool> emergency_{false};
    std::atomic<std::int64_t> processID_{1000};
    std::optional<std::vector<FanSnapshot>> fans_;
    std::function<std::optional<HelperResponse>(const HelperRequest&)> responder_;
    std::vector<Sent> sent_;
};

// An installer that records its calls; each can be held until released, run
// a hook, or throw what the test says.
class FakeInstaller final : public DaemonInstaller {
public:
    void install() override { run("install", onInstall); }
    void uninstall() override { run("uninstall", onUninstall); }

    std::vector<std::string> calls() const;
    int installs() const;
    void hold();
    void release();
    // Whether a held call waits for release().
    bool waiting() const { return waiting_; }
    // What the next installs (uninstalls) throw; null: they succeed.
    void failInstall(std::exception_ptr error);
    void failUninstall(std::exception_ptr error);

    // Run on the installing thread inside the call, once released and
    // before its error is thrown.
    std::function<void()> onInstall;
    std::function<void()> onUninstall;

private:
    void run(const std::string& name, const std::function<void()>& hook);

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
    std::atomic<bool> waiting_{false};
    std::vector<std::string> calls_;
    std::exception_ptr installError_;
    std::exception_ptr uninstallError_;
};

// An application log that keeps its lines for the test (none reach the
// test's own standard error).
class LogRecorder {
public:
    std::shared_ptr<ApplicationLog> log();
    std::vector<std::string> lines() const;
    // The lines with their time stamps taken off.
    std::vector<std::string> messages() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A clock the test moves by hand.
class ManualClock {
public:
    std::chrono::system_clock::time_point now() const {
        return std::chrono::system_clock::time_point(std::chrono::seconds(seconds_.load()));
    }
    void advance(std::int64_t seconds) { seconds_ += seconds; }

private:
    std::atomic<std::int64_t> seconds_{1'800'000'000};
};

// Everything one AppState under test runs on: fake hardware and daemon, a
// settings file, an Application Support folder and a clock, all private.
struct StateRig {
    StateRig();

    QString settingsPath() const;
    std::shared_ptr<QSettings> openSettings() const;
    // What an AppState runs on in this rig, with "Kelvane" and `extraArgs`
    // as its arguments.
    AppStateServices services(QStringList extraArgs = {}) const;
    // A fresh AppState. `snapshot` adds "--snapshot-dir". With `stopTimer`
    // the poll timer is stopped at once, so only the test starts polls.
    std::unique_ptr<AppState> make(QStringList extraArgs = {}, bool stopTimer = true);
    std::unique_ptr<AppState> makeSnapshot() { return make({QStringLiteral("--snapshot-dir")}); }
    // Waits for the refresh that a normal start begins.
    void waitForStartupRefresh(AppState& state);
    // Runs one poll and waits for its publish step.
    void poll(AppState& state, bool forceApply = false);
    // Shows the popover and waits until the refresh of its first showing
    // is published, so no late refresh overwrites what a test does next.
    void showPopover(AppState& state);

    TempDir dir;
    std::shared_ptr<FakeHardware> hardware = std::make_shared<FakeHardware>();
    std::shared_ptr<FakeDaemon> daemon = std::make_shared<FakeDaemon>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<LogRecorder> log = std::make_shared<LogRecorder>();
    std::filesystem::path applicationSupport;
    std::shared_ptr<QSettings> settings;
};

}  // namespace kelvane::test
