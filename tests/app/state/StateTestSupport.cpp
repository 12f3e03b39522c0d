/*
 * Implements the timing helpers and test doubles that the AppState tests run on. waitUntil drives
 * the Qt event loop until a predicate holds, and the poll and popover helpers build on it to wait
 * for work on other threads. Each fake records its calls under its own mutex. Selected calls are
 * held on a condition variable until the test releases them, for at most 60 seconds. StateRig
 * gathers the fakes, a settings file and a manual clock into AppStateServices, and judges that a
 * poll is done from the daemon's heartbeat count.
 */
#include "StateTestSupport.hpp"

#include <algorithm>
#include <thread>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "protocol/HelperClientError.hpp"
#include "state/AutostartLoginItem.hpp"
#include "state/SettingsKeys.hpp"
#include "support/LogLines.hpp"

namespace kelvane::test {

// Asks done() before every round, so a predicate that already holds returns true without
// processing any events. Each round processes events for up to 5 ms and then sleeps 2 ms. It
// returns false only once a false done() is seen after the deadline.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// While a poll is in flight it returns false without asking done(), so done() only sees finished
// polls. When done() is false it starts a non-forced poll at once, and that poll's outcome is
// checked on a later round.
bool pollBetweenPollsUntil(AppState& state, const std::function<bool()>& done) {
    return waitUntil([&] {
        if (state.isPollInFlight()) return false;
        if (done()) return true;
        state.pollTick(false);
        return false;
    });
}

// adjust runs after every default is set, so it can replace any of them. The poll timer is stopped
// only after the AppState has been constructed.
std::unique_ptr<AppState> makeRealState(const TempDir& dir, const std::function<void(AppStateServices&)>& adjust) {
    AppStateServices services;
    services.arguments = QStringList{QStringLiteral("Kelvane")};
    services.defaults = std::make_shared<QSettings>(QString::fromStdString((dir.path() / "settings.conf").string()),
                                                    QSettings::IniFormat);
    services.defaults->setValue(SettingsKeys::hasCompletedOnboarding, true);
    // Captures a copy of the path, so the lambda never refers back to dir.
    services.applicationSupport = [path = dir.path() / "share"] { return std::optional<std::filesystem::path>(path); };
    services.loginItem = std::make_shared<AutostartLoginItem>(dir.path() / "config", "/usr/bin/Kelvane");
    services.watchSystemWake = false;
    if (adjust) adjust(services);
    auto state = std::make_unique<AppState>(std::move(services));
    state->pollTimer()->stop();
    return state;
}

// The predicate never holds, so this always runs the full duration and ignores the false result.
void spinFor(std::chrono::milliseconds duration) {
    waitUntil([] { return false; }, duration);
}

FanSnapshot makeFan(int id, double minRPM, double maxRPM, FanMode mode, double actualRPM) {
    FanSnapshot fan;
    fan.id = id;
    fan.name = "Fan " + std::to_string(id);
    fan.actualRPM = actualRPM;
    fan.minRPM = minRPM;
    fan.maxRPM = maxRPM;
    fan.targetRPM = actualRPM;
    fan.mode = mode;
    fan.modeKey = "F" + std::to_string(id) + "Md";
    return fan;
}

TemperatureReading makeReading(const std::string& id, double celsius) {
    TemperatureReading reading;
    reading.id = id;
    reading.name = id;
    reading.celsius = celsius;
    reading.sampleCount = 1;
    return reading;
}

// With smc false it reports no fans but keeps the stored ones, so setting smc back to true
// restores them.
std::vector<FanSnapshot> FakeHardware::readFans() {
    std::lock_guard<std::mutex> guard(mutex_);
    return smc ? fans_ : std::vector<FanSnapshot>{};
}

std::vector<TemperatureReading> FakeHardware::readAllSensors() {
    // The count is atomic and is raised before the lock is taken, so every call is counted even
    // while another thread holds the mutex.
    ++sensorReads_;
    std::lock_guard<std::mutex> guard(mutex_);
    return readings_;
}

void FakeHardware::setFans(std::vector<FanSnapshot> value) {
    std::lock_guard<std::mutex> guard(mutex_);
    fans_ = std::move(value);
}

void FakeHardware::setReadings(std::vector<TemperatureReading> value) {
    std::lock_guard<std::mutex> guard(mutex_);
    readings_ = std::move(value);
}

// Every request is recorded first, even one that then throws. A held heartbeat waits for release
// or 60 seconds and then carries on either way. Reachability is checked only after that wait. The
// responder runs while the mutex is held, so it must not call back into this daemon. A responder
// that returns nullopt falls through to the default ok reply.
HelperResponse FakeDaemon::send(const HelperRequest& request, int timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    sent_.push_back({request, timeoutSeconds});
    if (request.action() == HelperAction::heartbeat && holding_) {
        waiting_ = true;
        // Bounded, so a test that fails before releasing ends instead of
        // hanging in the state's wait for its workers.
        released_.wait_for(lock, std::chrono::seconds(60), [this] { return !holding_; });
        waiting_ = false;
    }
    if (unreachable_) throw HelperClientError::connectFailed(111);
    if (responder_) {
        if (auto reply = responder_(request)) return *reply;
    }
    return HelperResponse(true, std::nullopt, fans_, emergency_.load(), 92.0);
}

// The process is reported as connected only when the daemon is reachable.
HelperResponse FakeDaemon::sendObserved(const HelperRequest& request, int timeoutSeconds,
                                        const HelperExchangeHooks& hooks) {
    if (hooks.connected && !unreachable_) hooks.connected(processID_);
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A held setAllFans is recorded here and never reaches send(), so it appears in sent()
        // once. This path skips both the responder and the unreachable check.
        if (holdingCommands_ && request.action() == HelperAction::setAllFans) {
            sent_.push_back({request, timeoutSeconds});
            if (hooks.written) hooks.written();
            commandWaiting_ = true;
            // Bounded like the held heartbeat.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // Waking every 10 ms lets the loop poll hooks.abandoned. It ends when the commands are
            // released or when the deadline passes, and in both cases the default reply is
            // returned.
            while (holdingCommands_ && std::chrono::steady_clock::now() < deadline) {
                if (hooks.abandoned && hooks.abandoned()) {
                    ++commandsAbandoned_;
                    commandWaiting_ = false;
                    throw HelperClientError::readFailed();
                }
                released_.wait_for(lock, std::chrono::milliseconds(10));
            }
            commandWaiting_ = false;
            return HelperResponse(true, std::nullopt, fans_, emergency_.load(), 92.0);
        }
    }
    // Every other request reports its write here, and send() then records it.
    if (hooks.written) hooks.written();
    return send(request, timeoutSeconds);
}

void FakeDaemon::holdFanCommands() {
    std::lock_guard<std::mutex> guard(mutex_);
    holdingCommands_ = true;
}

void FakeDaemon::releaseFanCommands() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        holdingCommands_ = false;
    }
    released_.notify_all();
}

std::vector<FakeDaemon::Sent> FakeDaemon::sent() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sent_;
}

std::vector<HelperAction> FakeDaemon::actions() const {
    std::vector<HelperAction> result;
    // Works on one copy of the log, so a request arriving meanwhile is not half counted. For
    // example, heartbeat, setAllFans, heartbeat gives count(heartbeat) == 2.
    for (const auto& s : sent()) result.push_back(s.request.action());
    return result;
}

int FakeDaemon::count(HelperAction action) const {
    int n = 0;
    for (auto a : actions()) n += a == action ? 1 : 0;
    return n;
}

void FakeDaemon::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    sent_.clear();
}

void FakeDaemon::setFans(std::optional<std::vector<FanSnapshot>> fans) {
    std::lock_guard<std::mutex> guard(mutex_);
    fans_ = std::move(fans);
}

void FakeDaemon::setResponder(std::function<std::optional<HelperResponse>(const HelperRequest&)> responder) {
    std::lock_guard<std::mutex> guard(mutex_);
    responder_ = std::move(responder);
}

void FakeDaemon::holdHeartbeats() {
    std::lock_guard<std::mutex> guard(mutex_);
    holding_ = true;
}

void FakeDaemon::releaseHeartbeats() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

std::vector<std::string> FakeInstaller::calls() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return calls_;
}

int FakeInstaller::installs() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), "install"));
}

void FakeInstaller::hold() {
    std::lock_guard<std::mutex> guard(mutex_);
    holding_ = true;
}

void FakeInstaller::release() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

void FakeInstaller::failInstall(std::exception_ptr error) {
    std::lock_guard<std::mutex> guard(mutex_);
    installError_ = std::move(error);
}

void FakeInstaller::failUninstall(std::exception_ptr error) {
    std::lock_guard<std::mutex> guard(mutex_);
    uninstallError_ = std::move(error);
}

void FakeInstaller::run(const std::string& name, const std::function<void()>& hook) {
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The name is recorded before the hold, so calls() already shows a held call.
        calls_.push_back(name);
        waiting_ = true;
        // Bounded, so a failing test ends instead of hanging in the state's wait.
        released_.wait_for(lock, std::chrono::seconds(60), [this] { return !holding_; });
        waiting_ = false;
        // The error is read only after the release. It stays set, so every later call of the same
        // kind throws it again until it is replaced with null.
        error = name == "install" ? installError_ : uninstallError_;
    }
    // The hook runs outside the lock and before the rethrow, so it still runs when the call fails.
    if (hook) hook();
    if (error) std::rethrow_exception(error);
}

StateRig::StateRig() {
    applicationSupport = dir.path() / "share";
    settings = openSettings();
}

QString StateRig::settingsPath() const { return QString::fromStdString((dir.path() / "settings.conf").string()); }

std::shared_ptr<QSettings> StateRig::openSettings() const {
    return std::make_shared<QSettings>(settingsPath(), QSettings::IniFormat);
}

AppStateServices StateRig::services(QStringList extraArgs) const {
    AppStateServices services;
    services.arguments = QStringList{QStringLiteral("Kelvane")} + extraArgs;
    // Each lambda copies its shared pointer, so the services keep the fakes alive. The services
    // share the rig's settings object rather than opening a new one.
    services.makeHardware = [hardware = hardware] { return hardware; };
    services.daemon = daemon;
    services.defaults = settings;
    services.applicationSupport = [path = applicationSupport] { return std::optional<std::filesystem::path>(path); };
    services.clock = [clock = clock] { return clock->now(); };
    // Launch at login is read at start: from the rig's folder, not the user's.
    services.loginItem = std::make_shared<AutostartLoginItem>(dir.path() / "config", "/usr/bin/Kelvane");
    services.watchSystemWake = false;
    services.log = log->log();
    return services;
}

std::shared_ptr<ApplicationLog> LogRecorder::log() {
    // The recorder is captured by this, so it must outlive every log returned here.
    return std::make_shared<ApplicationLog>([this](const std::string& line) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(line);
    });
}

std::vector<std::string> LogRecorder::lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
}

std::vector<std::string> LogRecorder::messages() const {
    std::vector<std::string> messages;
    for (const std::string& line : lines()) messages.push_back(untimed(line));
    return messages;
}

std::unique_ptr<AppState> StateRig::make(QStringList extraArgs, bool stopTimer) {
    auto state = std::make_unique<AppState>(services(std::move(extraArgs)));
    if (stopTimer && state->pollTimer()) state->pollTimer()->stop();
    return state;
}

void StateRig::waitForStartupRefresh(AppState& state) {
    EXPECT_TRUE(waitUntil([&] { return state.hasPublishedInitialTelemetry(); })) << "no start-up refresh";
}

void StateRig::poll(AppState& state, bool forceApply) {
    // Counts heartbeats before the tick, then waits for one more and for the poll to end. For
    // example, from 3 heartbeats it waits until there are at least 4.
    const int before = daemon->count(HelperAction::heartbeat);
    state.pollTick(forceApply);
    EXPECT_TRUE(waitUntil([&] { return daemon->count(HelperAction::heartbeat) > before && !state.isPollInFlight(); }))
        << "the poll did not finish";
}

void StateRig::showPopover(AppState& state) {
    QSignalSpy published(&state, &AppState::telemetryPublished);
    state.setPopoverVisible(true);
    // The count is taken after showing the popover, so only a publish that arrives after
    // setPopoverVisible returns ends the wait.
    const auto before = published.count();
    EXPECT_TRUE(waitUntil([&] { return published.count() > before; })) << "the showing's refresh did not arrive";
}

}  // namespace kelvane::test
