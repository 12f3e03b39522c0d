// The application state against the virtual device and the real daemon when
// the thermal failsafe trips on a machine that will not let it force the
// fans: the state and the log said the fans were at full speed while they
// sat at their minimum.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "support/Daemon.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

const std::string kCouldNotForce =
    "[Kelvane] The daemon's thermal failsafe is active but could not force the fans to full speed: ";

struct FailsafeMachine {
    explicit FailsafeMachine(const std::string& profile) : device(root.path(), profile) {}

    TempDir root;
    ScopedEnv rootEnv{"KELVANE_ROOT", root.path().string()};
    VirtualDevice device;
    std::unique_ptr<Daemon> daemon;
    TempDir home;
    LogRecorder log;
    std::unique_ptr<AppState> state;
    // How far the application's clock runs ahead of the real one.
    std::atomic<long long> clockAhead{0};

    void start(bool hot = true) {
        daemon = std::make_unique<Daemon>(root.path());
        state = makeRealState(home, [this](AppStateServices& services) {
            services.log = log.log();
            services.clock = [this] { return std::chrono::system_clock::now() + std::chrono::seconds(clockAhead); };
        });
        ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
        if (hot) {
            ASSERT_TRUE(device.ctl({"pin", "TC0P", "99"}).value("ok", false));
        }
    }
    // Every fan forced to its target in `targets` (its maximum where none).
    bool fansForcedTo(const std::vector<double>& targets) {
        const auto fans = device.ctl("status").at("fans");
        for (std::size_t i = 0; i < fans.size(); ++i) {
            const double wanted = i < targets.size() ? targets[i] : fans[i].at("max").get<double>();
            if (fans[i].at("forced") != true || fans[i].at("target").get<double>() != wanted) return false;
        }
        return true;
    }
    // Polls as the timer would until `done` holds.
    bool pollUntil(const std::function<bool()>& done) {
        return waitUntil([&] {
            if (!state->isPollInFlight()) state->pollTick(false);
            return done();
        });
    }
    // The same, but `done` is asked only between polls, and no poll is
    // started once it holds: what it sees is the outcome of the last poll.
    bool pollUntilBetweenPolls(const std::function<bool()>& done) {
        return waitUntil([&] {
            if (state->isPollInFlight()) return false;
            if (done()) return true;
            state->pollTick(false);
            return false;
        });
    }
    bool logged(const std::string& line) {
        const auto messages = log.messages();
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }
    bool fansAtMinimum() {
        const auto fans = device.ctl("status").at("fans");
        for (const auto& fan : fans)
            if (fan.at("forced") == true || fan.at("target") != fan.at("min")) return false;
        return true;
    }
};

TEST(AppStateFailsafeOnDevice, ModeKeysThatNeverTakeWritesAreReportedWithTheirReason) {
    FailsafeMachine machine("locked-no-ftst");
    machine.start();
    const std::string why = "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).";
    ASSERT_TRUE(machine.pollUntil([&] { return machine.state->emergencyHoldFailure().has_value(); }));
    EXPECT_TRUE(machine.state->emergencyActive());
    EXPECT_FALSE(machine.state->emergencyFansHeld());
    EXPECT_EQ(machine.state->emergencyHoldFailure(), OptionalText(QString::fromStdString(why)));
    EXPECT_TRUE(machine.fansAtMinimum());
    EXPECT_TRUE(machine.logged(kCouldNotForce + why));
    EXPECT_FALSE(machine.logged("[Kelvane] The daemon's thermal failsafe holds every fan at full speed."));
}

TEST(AppStateFailsafeOnDevice, AnUnlockThatNeverTakesIsReportedUntilTheHoldTakes) {
    FailsafeMachine machine("ftst-unlock");
    ASSERT_TRUE(machine.device.ctl("unlock never").value("ok", false));
    machine.start();
    const std::string why = "Timed out waiting for AppleSMC thermal unlock (Ftst).";
    ASSERT_TRUE(machine.pollUntil([&] { return machine.state->emergencyHoldFailure().has_value(); }));
    EXPECT_EQ(machine.state->emergencyHoldFailure(), OptionalText(QString::fromStdString(why)));
    EXPECT_FALSE(machine.state->emergencyFansHeld());
    EXPECT_TRUE(machine.fansAtMinimum());
    EXPECT_TRUE(machine.logged(kCouldNotForce + why));

    // The unlock takes effect at last: the daemon's hold forces both fans.
    ASSERT_TRUE(machine.device.ctl({"unlock", "mode-zero", "0"}).value("ok", false));
    ASSERT_TRUE(machine.pollUntil([&] { return machine.state->emergencyFansHeld(); }));
    EXPECT_TRUE(machine.state->emergencyActive());
    EXPECT_EQ(machine.state->emergencyHoldFailure(), std::nullopt);
    const auto fans = machine.device.ctl("status").at("fans");
    for (const auto& fan : fans) {
        EXPECT_EQ(fan.at("forced"), true);
        EXPECT_EQ(fan.at("target"), fan.at("max"));
    }
    EXPECT_EQ(machine.log.messages().back(), "[Kelvane] The daemon's thermal failsafe holds every fan at full speed.");
}

// The person's preset is on the fans when the cores reach 99 °C: the
// failsafe holds them at maximum, and when the cores cool the daemon lets go
// but, the application still heartbeating, leaves them there for its next
// request. The first poll that hears the failsafe is over puts the preset
// back on the fans, though nothing about the preset changed: a constant
// speed, and a curve whose target stays where it was.
TEST(AppStateFailsafeOnDevice, ThePersonsPresetIsBackOnTheFansAtTheFirstPollAfterTheRelease) {
    const struct {
        const char* name;
        std::function<void(AppState&)> choose;
        std::vector<double> targets;
    } presets[] = {
        {"constant", [](AppState& state) { ASSERT_TRUE(state.updateQuickConstantRPM(2400)); }, {2400, 2400}},
        {"flat curve",
         [](AppState& state) {
             std::optional<FanPreset> curve = state.createCustomPreset();
             ASSERT_TRUE(curve);
             curve->mode = PresetMode::sensorCurve("cpu_peak", {CurvePoint(Uuid::random(), 50, 0.25)});
             state.saveEditedPreset(*curve);
             state.selectPreset(curve->id, true);
         },
         // A quarter of the way from each fan's minimum to its maximum.
         {2400, 2525}},
    };
    for (const auto& preset : presets) {
        SCOPED_TRACE(preset.name);
        FailsafeMachine machine("mode-keys");
        machine.start(false);
        preset.choose(*machine.state);
        ASSERT_TRUE(machine.pollUntil([&] { return machine.fansForcedTo(preset.targets); }));

        ASSERT_TRUE(machine.device.ctl({"pin", "TC0P", "99"}).value("ok", false));
        ASSERT_TRUE(machine.pollUntil([&] { return machine.state->emergencyFansHeld(); }));
        EXPECT_TRUE(machine.fansForcedTo({}));

        ASSERT_TRUE(machine.device.ctl("unpin TC0P").value("ok", false));
        ASSERT_TRUE(machine.pollUntilBetweenPolls([&] { return !machine.state->emergencyActive(); }));
        // That same poll sent the preset: no other poll has run since.
        EXPECT_TRUE(machine.fansForcedTo(preset.targets)) << machine.device.ctl("status").at("fans").dump();
        EXPECT_EQ(machine.log.messages().back(), "[Kelvane] The daemon's thermal failsafe has ended.");
    }
}

// A fan whose mode key fails: a request that sets it waits out the thermal
// unlock in the daemon (6.5 s) and fails. The application waits for that
// reply and shows the daemon's words, which say what the other fan shows
// afterwards. The set is not sent again on every poll (it used to swing the
// fans between forced and automatic for as long as the fault lasted): the
// fans rest and the words stay until, a minute on, it goes out once more.
TEST(AppStateFailsafeOnDevice, AFanThatCannotBeSetIsShownOnceAndTheSetNotRepeatedOnEveryPoll) {
    const struct {
        const char* profile;
        const char* fault;
        const char* before;  // the application's own words, before the daemon's
        const char* reason;
        const char* shown;
        bool fan0Forced;
    } cases[] = {
        {"mode-keys", "fail F1Md all 133", "", "Failed to write SMC key 'F1Md' (rc=-2, smc=0x85).",
         " Fan 0 took the new target.", true},
        // The unlock's time-out handed fan 0 back; it took its writes, so
        // this is no Mac that keeps its fans.
        {"ftst-unlock", "fail F1md all 134", "", "Failed to write SMC key 'F1md' (rc=-2, smc=0x86).",
         " No fan took the new target; every fan is under the system's control.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        FailsafeMachine machine(c.profile);
        machine.start(false);
        ASSERT_TRUE(machine.device.ctl(c.fault).value("ok", false));
        const auto unlocks = [&] { return machine.device.ctl("log key=Ftst command=6").at("entries").size(); };
        const std::size_t before = unlocks();
        ASSERT_TRUE(machine.state->updateQuickConstantRPM(3000));
        const QString failure = QString::fromUtf8(c.before) +
                                QStringLiteral("The fan service reports: Could not set fan 1: ") +
                                QString::fromUtf8(c.reason) + QString::fromUtf8(c.shown);
        ASSERT_TRUE(machine.pollUntilBetweenPolls([&] { return machine.state->lastError().has_value(); }));
        EXPECT_EQ(machine.state->lastError(), OptionalText(failure));
        const std::size_t raised = unlocks();
        EXPECT_GT(raised, before);
        const auto fans = machine.device.ctl("status").at("fans");
        EXPECT_EQ(fans.at(0).at("forced"), c.fan0Forced);
        EXPECT_EQ(fans.at(1).at("forced"), false);

        // Polls go on; none sends the set again, and the words stay.
        for (int poll = 0; poll < 3; ++poll) {
            machine.state->pollTick(false);
            ASSERT_TRUE(waitUntil([&] { return !machine.state->isPollInFlight(); }));
        }
        EXPECT_EQ(unlocks(), raised);
        EXPECT_EQ(machine.state->lastError(), OptionalText(failure));
        EXPECT_EQ(machine.device.ctl("status").at("fans").at(0).at("forced"), c.fan0Forced);

        // A minute on it is tried again: the same words, said once.
        machine.clockAhead = 60;
        ASSERT_TRUE(machine.pollUntilBetweenPolls([&] { return unlocks() > raised; }));
        EXPECT_EQ(machine.state->lastError(), OptionalText(failure));
        const auto messages = machine.log.messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "[Kelvane] Error shown: " + failure.toStdString()), 1);
        const std::string daemonLog = machine.daemon->process().stderrText();
        const std::string line = "[kelvane-helper] Could not set fan 1: " + std::string(c.reason) + "\n";
        ASSERT_NE(daemonLog.find(line), std::string::npos) << daemonLog;
        EXPECT_EQ(daemonLog.find(line, daemonLog.find(line) + 1), std::string::npos) << daemonLog;
    }
}

// During the failsafe, with both fans held at maximum, fan 1's mode key
// becomes unreadable. The device shows it held all along: judged by its
// target and speed it is, so the daemon does not force it again (which
// waited out the unlock and said it could not), and the application keeps
// saying the failsafe holds every fan.
TEST(AppStateFailsafeOnDevice, AHeldFanWhoseModeCannotBeReadStaysHeld) {
    FailsafeMachine machine("mode-keys");
    machine.start();
    ASSERT_TRUE(machine.pollUntil([&] { return machine.state->emergencyFansHeld(); }));
    ASSERT_TRUE(waitUntil([&] {
        const auto fans = machine.device.ctl("status").at("fans");
        return std::all_of(fans.begin(), fans.end(), [](const auto& fan) { return fan.at("actual") == fan.at("max"); });
    }));
    ASSERT_TRUE(machine.device.ctl("fail F1Md all 134").value("ok", false));
    const auto faultAt = std::chrono::steady_clock::now();
    const std::size_t lines = machine.log.messages().size();

    // Past the unlock's 6.5 s and a few daemon ticks more.
    ASSERT_TRUE(machine.pollUntilBetweenPolls([&] {
        EXPECT_TRUE(machine.state->emergencyFansHeld());
        EXPECT_EQ(machine.state->emergencyHoldFailure(), std::nullopt);
        return std::chrono::steady_clock::now() - faultAt > std::chrono::seconds(10);
    }));
    EXPECT_TRUE(machine.fansForcedTo({}));
    const auto messages = machine.log.messages();
    EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<std::ptrdiff_t>(lines), messages.end()),
              std::vector<std::string>{});
    const std::string daemonLog = machine.daemon->process().stderrText();
    EXPECT_EQ(daemonLog.find("could not force"), std::string::npos) << daemonLog;
}

// The person's preset is on the fans when a failsafe starts and ends with no
// poll of the application in between (it was paused, or late): the daemon
// lets go and leaves the fans forced at maximum for the application's next
// request. The next poll finds them forced at another speed than the one it
// applied and puts the preset back.
TEST(AppStateFailsafeOnDevice, AFailsafeNoPollSawLeavesThePresetOnTheFans) {
    FailsafeMachine machine("mode-keys");
    machine.start(false);
    ASSERT_TRUE(machine.state->updateQuickConstantRPM(2400));
    ASSERT_TRUE(machine.pollUntilBetweenPolls([&] { return machine.fansForcedTo({2400, 2400}); }));

    // No poll from here until the daemon has let go, well inside its watchdog.
    const auto daemonLogged = [&](const std::string& text) {
        return machine.daemon->process().stderrText().find(text) != std::string::npos;
    };
    ASSERT_TRUE(machine.device.ctl({"pin", "TC0P", "99"}).value("ok", false));
    ASSERT_TRUE(waitUntil([&] { return machine.fansForcedTo({}); }));
    ASSERT_TRUE(machine.device.ctl("unpin TC0P").value("ok", false));
    ASSERT_TRUE(waitUntil([&] { return daemonLogged("releasing emergency lock"); }));
    ASSERT_TRUE(machine.fansForcedTo({}));  // left for the application's next request
    EXPECT_FALSE(machine.state->emergencyActive());

    machine.state->pollTick(false);
    ASSERT_TRUE(waitUntil([&] { return !machine.state->isPollInFlight(); }));
    EXPECT_TRUE(machine.fansForcedTo({2400, 2400})) << machine.device.ctl("status").at("fans").dump();
}

}  // namespace
}  // namespace kelvane::test
