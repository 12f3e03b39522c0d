// End to end: the application state against the virtual SMC device and the
// real daemon, each under a private KELVANE_ROOT. In-process for the poll
// and the presets; the Kelvane program itself for the ways it can end.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "state/SettingsKeys.hpp"
#include "state/StateMessages.hpp"
#include "state/SystemHardware.hpp"
#include "support/Daemon.hpp"
#include "support/Process.hpp"
#include "support/Stall.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

struct DeviceFan {
    double target;
    double actual;
    int mode;
    bool forced;
};

struct Machine {
    explicit Machine(const std::string& profile = "mode-keys") : device(root.path(), profile), daemon(root.path()) {}

    TempDir root;
    ScopedEnv rootEnv{"KELVANE_ROOT", root.path().string()};
    VirtualDevice device;
    Daemon daemon;

    std::vector<DeviceFan> fans() {
        std::vector<DeviceFan> result;
        const nlohmann::json status = device.ctl("status");
        for (const auto& fan : status.at("fans")) {
            result.push_back({fan.at("target").get<double>(), fan.at("actual").get<double>(),
                              fan.at("mode").get<int>(), fan.at("forced").get<bool>()});
        }
        return result;
    }
    bool allForcedTo(const std::vector<double>& targets) {
        const auto current = fans();
        if (current.size() != targets.size()) return false;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (!current[i].forced || current[i].target != targets[i]) return false;
        }
        return true;
    }
    bool allAutomatic() {
        for (const auto& fan : fans())
            if (fan.forced || fan.mode != 0) return false;
        return true;
    }
};

void pollOnce(AppState& state) {
    state.pollTick(false);
    ASSERT_TRUE(waitUntil([&] { return !state.isPollInFlight(); }));
}

TEST(AppStateOnDevice, ConstantSpeedDrivesTheFansToTheTarget) {
    Machine machine;
    TempDir dir;
    auto state = makeRealState(dir);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
    ASSERT_EQ(state->fans().size(), 2u);
    ASSERT_FALSE(state->sensors().empty());

    state->updateQuickConstantRPM(3000);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_TRUE(machine.allForcedTo({3000, 3000}));
    // The device ramps the fans towards the target at 1000 RPM/s.
    EXPECT_TRUE(waitUntil([&] {
        const auto fans = machine.fans();
        return fans.size() == 2 && fans[0].actual == 3000 && fans[1].actual == 3000;
    }));

    // The termination restore hands them back before it returns.
    state->restoreAutoOnExit();
    EXPECT_TRUE(machine.allAutomatic());
}

TEST(AppStateOnDevice, CurveFollowsAPinnedSensorWithSmoothing) {
    Machine machine;
    TempDir dir;
    machine.device.ctl("pin TW0P 40");
    auto state = makeRealState(dir);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
    bool hasWifi = false;
    for (const auto& r : state->sensors()) hasWifi = hasWifi || (r.id == "wifi_temp" && r.celsius == 40);
    ASSERT_TRUE(hasWifi);

    // 40 °C gives each fan its safe minimum, 80 °C its safe maximum.
    FanPreset curve = *state->createCustomPreset();
    curve.mode = PresetMode::sensorCurve("wifi_temp", {CurvePoint(Uuid::random(), 40, 0), CurvePoint(Uuid::random(), 80, 1)});
    state->saveEditedPreset(curve);
    state->selectPreset(curve.id, true);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_TRUE(machine.allForcedTo({1200, 1300}));

    machine.device.ctl("pin TW0P 80");  // a rise applies at once
    pollOnce(*state);
    EXPECT_TRUE(machine.allForcedTo({6000, 6200}));

    machine.device.ctl("pin TW0P 79.5");  // 60 RPM less: ignored
    pollOnce(*state);
    EXPECT_TRUE(machine.allForcedTo({6000, 6200}));

    machine.device.ctl("pin TW0P 40");  // a fall: 350 RPM per poll
    pollOnce(*state);
    EXPECT_TRUE(machine.allForcedTo({5650, 5850}));
    pollOnce(*state);
    EXPECT_TRUE(machine.allForcedTo({5300, 5500}));
    EXPECT_EQ(state->lastAppliedTargets(), (FanRPMMap{{0, 5300}, {1, 5500}}));
}

double daemonLimit(const Daemon& daemon) {
    return HelperIPCClient(daemon.socketPath()).send(HelperRequest(HelperAction::ping), 5).failsafeTempC().value_or(-1);
}

TEST(AppStateOnDevice, ARestartedDaemonGetsTheStoredLimitAgainAtTheNextPoll) {
    Machine machine;
    TempDir dir;
    auto state = makeRealState(dir);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
    state->setFailsafeTempC(85);
    ASSERT_TRUE(waitUntil([&] { return daemonLimit(machine.daemon) == 85; }));

    machine.daemon.kill();
    Daemon restarted(machine.root.path());
    ASSERT_EQ(daemonLimit(restarted), 92);
    pollOnce(*state);
    EXPECT_TRUE(waitUntil([&] { return daemonLimit(restarted) == 85; }));
    EXPECT_EQ(state->failsafeTempC(), 85);
}

// The daemon that took the limit is replaced before any poll saw it take
// it, twice: each new daemon still gets the stored limit.
TEST(AppStateOnDevice, EachDaemonOfQuickRestartsGetsTheStoredLimit) {
    Machine machine;
    TempDir dir;
    auto state = makeRealState(dir);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
    state->setFailsafeTempC(85);
    ASSERT_TRUE(waitUntil([&] { return daemonLimit(machine.daemon) == 85; }));
    pollOnce(*state);

    machine.daemon.kill();
    auto second = std::make_unique<Daemon>(machine.root.path());
    pollOnce(*state);
    ASSERT_TRUE(waitUntil([&] { return daemonLimit(*second) == 85; }));
    second->kill();
    Daemon third(machine.root.path());
    ASSERT_EQ(daemonLimit(third), 92);
    pollOnce(*state);
    EXPECT_TRUE(waitUntil([&] { return daemonLimit(third) == 85; }));
}

// Both fans forced to 3000 RPM by the application, and a fault that keeps
// fan 0 from being returned.
void forceAt3000WithFan0Stuck(Machine& machine, AppState& state) {
    ASSERT_TRUE(waitUntil([&] { return state.helperRunning(); }));
    state.updateQuickConstantRPM(3000);
    ASSERT_TRUE(waitUntil([&] { return !state.isPollInFlight(); }));
    ASSERT_TRUE(machine.allForcedTo({3000, 3000}));
    ASSERT_TRUE(machine.device.ctl("fail F0Md write 0x85").value("ok", false));
}

// The quit's setAuto cannot return a fan: the daemon keeps trying after the
// application is gone and hands it back as soon as it can.
TEST(AppStateOnDevice, AFanThatWillNotReturnAtQuitIsReturnedByTheDaemonLater) {
    Machine machine;
    TempDir dir;
    auto state = makeRealState(dir);
    ASSERT_NO_FATAL_FAILURE(forceAt3000WithFan0Stuck(machine, *state));
    state->restoreAutoOnExit();
    state.reset();
    std::vector<DeviceFan> fans = machine.fans();
    EXPECT_TRUE(fans.at(0).forced);
    EXPECT_FALSE(fans.at(1).forced);

    ASSERT_TRUE(machine.device.ctl("unfail all").value("ok", false));
    EXPECT_TRUE(waitUntil([&] { return machine.allAutomatic(); }));
    EXPECT_TRUE(waitUntil([&] {
        return machine.daemon.process().stderrText().find(
                   "[kelvane-helper] Automatic fan control restored for every fan.\n") != std::string::npos;
    }));
}

TEST(AppStateOnDevice, AFanThatWillNotReturnIsShownUntilItDoes) {
    Machine machine;
    TempDir dir;
    auto state = makeRealState(dir);
    ASSERT_NO_FATAL_FAILURE(forceAt3000WithFan0Stuck(machine, *state));
    state->selectPreset(FanPreset::defaultAutoID(), true);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_EQ(state->lastError(), QStringLiteral("The fan service reports: Automatic fan control not restored for "
                                                 "fan 0: Failed to write SMC key 'F0Md' (rc=-2, smc=0x85)."));

    // Fan 0 still reads manual, so the next poll asks again.
    ASSERT_TRUE(machine.device.ctl("unfail all").value("ok", false));
    pollOnce(*state);
    EXPECT_TRUE(machine.allAutomatic());
    EXPECT_FALSE(state->lastError());
}

// A Mac whose mode keys take no writes keeps its fans with the system: a
// preset it refuses is chosen but not applied, and the refusal says what
// that means before the daemon's words.
TEST(AppStateOnDevice, ALockedMachineKeepsItsFansAndSaysSo) {
    Machine machine("locked-no-ftst");
    TempDir dir;
    auto state = makeRealState(dir);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
    state->selectPreset(FanPreset::defaultFullBlastID(), true);
    ASSERT_TRUE(waitUntil([&] { return state->activePresetRefused(); }));
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultFullBlastID());
    const QString shown = state->lastError().value_or(QString());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The fans cannot be set by hand on this Mac: they stay under the "
                                                "system's control. The fan service reports: ")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("smc=0x86"))) << shown.toStdString();
    for (const DeviceFan& fan : machine.fans()) EXPECT_FALSE(fan.forced);
}

// The daemon outlives the device and says so: it is running, and its
// reason, after the application's words, is what the banner shows until the
// device is back. The SMC is out of reach meanwhile, not without fans.
TEST(AppStateOnDevice, ADaemonWithoutTheSMCIsShownRunningWithItsReason) {
    Machine machine;
    TempDir dir;
    auto state = makeRealState(dir);
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
    EXPECT_FALSE(state->smcOutOfReach());
    machine.device.stop();
    pollOnce(*state);
    EXPECT_TRUE(state->helperRunning());
    EXPECT_TRUE(state->smcOutOfReach());
    EXPECT_EQ(state->lastErrorMessage(),
              StateMessages::daemonReported(QStringLiteral("Unable to open AppleSMC IOKit service.")));

    VirtualDevice again(machine.root.path());
    EXPECT_TRUE(waitUntil([&] {
        pollOnce(*state);
        return state->latestFans().size() == 2 && !state->lastError();
    }));
    EXPECT_TRUE(state->helperRunning());
    EXPECT_FALSE(state->smcOutOfReach());
}

// A device that stops answering holds a poll for many seconds: the state
// goes without waiting for it (the quit is not held up by the device).
TEST(AppStateOnDevice, GoingAwayLeavesAPollStuckInAStalledDeviceBehind) {
    Machine machine;
    TempDir dir;
    auto hardware = std::make_shared<SystemHardware>();
    auto state = makeRealState(dir, [&](AppStateServices& services) {
        services.makeHardware = [hardware]() -> std::shared_ptr<HardwareReader> { return hardware; };
    });
    ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
    ASSERT_TRUE(stall(machine.device.process().pid()));
    state->pollTick(false);
    spinFor(std::chrono::milliseconds(300));
    state.reset();
    // The poll still holds the hardware: it was left in the device.
    EXPECT_GT(hardware.use_count(), 1);
    resume(machine.device.process().pid());
    EXPECT_TRUE(waitUntil([&] { return hardware.use_count() == 1; }));
}

bool hasReading(const AppState& state, const std::string& id, double celsius) {
    for (const auto& reading : state.latestSensors())
        if (reading.id == id && reading.celsius == celsius) return true;
    return false;
}

// Started before the device (and so before the daemon): the application says
// the SMC is missing, opens it once it is there, and its curves then follow
// the real temperature rather than the 55 °C of no reading.
TEST(AppStateOnDevice, AnApplicationStartedBeforeTheDeviceOpensItOnceItIsThere) {
    TempDir root;
    ScopedEnv rootEnv("KELVANE_ROOT", root.path().string());
    TempDir dir;
    auto state = makeRealState(dir, [](AppStateServices& services) { services.defaults->setValue(K::language, "en"); });
    // Said from the start, and after each poll while it lasts.
    EXPECT_EQ(state->lastError(), StateMessages::smcUnavailable(AppLanguage::en));
    ASSERT_TRUE(waitUntil([&] { return state->hasPublishedInitialTelemetry(); }));
    pollOnce(*state);
    EXPECT_EQ(state->lastError(), StateMessages::smcUnavailable(AppLanguage::en));
    EXPECT_TRUE(state->latestFans().empty());

    VirtualDevice device(root.path());
    Daemon daemon(root.path());
    ASSERT_TRUE(device.ctl("pin TC0C 88").value("ok", false));
    ASSERT_TRUE(waitUntil([&] {
        pollOnce(*state);
        return state->helperRunning() && hasReading(*state, "cpu_peak", 88);
    }));
    EXPECT_FALSE(state->lastError());
    state->selectPreset(FanPreset::defaultCoolCurveID(), true);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    const auto fans = device.ctl("status").at("fans");
    ASSERT_EQ(fans.size(), 2u);
    EXPECT_EQ(fans[0].at("target").get<double>(), 6000);
    EXPECT_EQ(fans[1].at("target").get<double>(), 6200);
}

TEST(AppStateOnDevice, TheHardwareReaderReadsAgainAfterTheDeviceRestarts) {
    TempDir root;
    ScopedEnv rootEnv("KELVANE_ROOT", root.path().string());
    auto device = std::make_unique<VirtualDevice>(root.path());
    SystemHardware hardware;
    ASSERT_EQ(hardware.readFans().size(), 2u);
    device->stop();
    device.reset();
    EXPECT_TRUE(hardware.readFans().empty());
    device = std::make_unique<VirtualDevice>(root.path());
    EXPECT_TRUE(waitUntil([&] { return hardware.readFans().size() == 2; }));
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& reading : hardware.readAllSensors())
            if (reading.id == "cpu_peak") return true;
        return false;
    }));
}

// The Kelvane program with its own home and runtime folder under the
// machine's root, full blast stored as the active preset, and no system bus.
// `seedSettings` false leaves the settings path to the test.
std::unique_ptr<Process> startKelvane(Machine& machine, const std::filesystem::path& home, bool seedSettings = true) {
    std::filesystem::create_directories(home / "config");
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    if (seedSettings) {
        QSettings settings(QString::fromStdString((home / "config" / "app.vantrel.kelvane.conf").string()),
                           QSettings::IniFormat);
        settings.setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultFullBlastID().text()));
        settings.setValue(K::hasCompletedOnboarding, true);
    }
    ProcessOptions options = machine.device.processOptions();
    options.env["HOME"] = home.string();
    options.env["XDG_CONFIG_HOME"] = (home / "config").string();
    options.env["XDG_DATA_HOME"] = (home / "share").string();
    options.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (home / "no-bus").string();
    // A widget application without a display, one per runtime folder.
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    options.env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
    return std::make_unique<Process>(std::vector<std::string>{KELVANE_APP_PATH}, options);
}

class KelvaneProgramSignal : public ::testing::TestWithParam<int> {};

TEST_P(KelvaneProgramSignal, EndsByRestoringAutomaticControl) {
    Machine machine;
    const auto home = machine.root.path() / "home";
    auto app = startKelvane(machine, home);
    // The first timer poll applies full blast.
    ASSERT_TRUE(waitUntil([&] { return machine.allForcedTo({6000, 6200}); }))
        << app->stderrText();
    app->signal(GetParam());
    const auto status = app->wait(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << app->stderrText();
    EXPECT_TRUE(machine.allAutomatic());
    EXPECT_TRUE(std::filesystem::exists(home / "share" / "Kelvane" / "thermal-history-v1.json"));
    // The settings went to the user's configuration folder, nowhere else.
    EXPECT_TRUE(std::filesystem::exists(home / "config" / "app.vantrel.kelvane.conf"));
}

INSTANTIATE_TEST_SUITE_P(Signals, KelvaneProgramSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
                         });

// Quitting while the device hangs: the program ends cleanly, its history
// written, while the device is still stopped.
TEST(KelvaneProgram, QuitEndsWhileTheDeviceStillHangs) {
    Machine machine;
    const auto home = machine.root.path() / "home";
    auto app = startKelvane(machine, home);
    ASSERT_TRUE(waitUntil([&] { return machine.allForcedTo({6000, 6200}); })) << app->stderrText();
    ASSERT_TRUE(stall(machine.device.process().pid()));
    // The next timer poll goes into the device and stays there.
    ASSERT_TRUE(waitUntil([&] { return waitsOnPeer(app->pid(), machine.device.process().pid()); }))
        << "no poll went into the stopped device\n" << app->stderrText();
    app->signal(SIGTERM);
    const auto status = app->wait(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << app->stderrText();
    EXPECT_TRUE(processStopped(machine.device.process().pid()));
    EXPECT_TRUE(std::filesystem::exists(home / "share" / "Kelvane" / "thermal-history-v1.json"));
    resume(machine.device.process().pid());
}

// A pipe where the settings file belongs would block the read for ever: it
// is left alone, the program runs on defaults, says why, and quits cleanly.
TEST(KelvaneProgram, ASettingsPathThatIsAPipeIsNeitherReadNorReplaced) {
    Machine machine;
    const auto home = machine.root.path() / "home";
    const auto settings = home / "config" / "app.vantrel.kelvane.conf";
    std::filesystem::create_directories(settings.parent_path());
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    auto app = startKelvane(machine, home, false);
    ASSERT_TRUE(waitUntil([&] { return app->stderrText().find(settings.string() + " is not a regular file") != std::string::npos; }))
        << app->stderrText();
    app->signal(SIGTERM);
    const auto status = app->wait(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(0)) << app->stderrText();
    EXPECT_EQ(std::filesystem::status(settings).type(), std::filesystem::file_type::fifo);
}

TEST(KelvaneProgram, KilledOutrightLeavesTheFansToTheWatchdog) {
    Machine machine;
    const auto home = machine.root.path() / "home";
    auto app = startKelvane(machine, home);
    ASSERT_TRUE(waitUntil([&] { return machine.allForcedTo({6000, 6200}); }))
        << app->stderrText();
    const auto killedAt = std::chrono::steady_clock::now();
    app->kill();
    // No restore ran: the fans stay forced until the 20-second watchdog.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(machine.allForcedTo({6000, 6200}));
    ASSERT_TRUE(waitUntil([&] { return machine.allAutomatic(); }, std::chrono::seconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - killedAt, std::chrono::seconds(15));
}

}  // namespace
}  // namespace kelvane::test
