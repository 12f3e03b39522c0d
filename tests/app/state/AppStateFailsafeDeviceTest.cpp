// The application state against the virtual device and the real daemon when
// the thermal failsafe trips on a machine that will not let it force the
// fans: the state and the log said the fans were at full speed while they
// sat at their minimum.
#include <algorithm>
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

    void start() {
        daemon = std::make_unique<Daemon>(root.path());
        state = makeRealState(home, [this](AppStateServices& services) { services.log = log.log(); });
        ASSERT_TRUE(waitUntil([&] { return state->helperRunning(); }));
        ASSERT_TRUE(device.ctl({"pin", "TC0P", "99"}).value("ok", false));
    }
    // Polls as the timer would until `done` holds.
    bool pollUntil(const std::function<bool()>& done) {
        return waitUntil([&] {
            if (!state->isPollInFlight()) state->pollTick(false);
            return done();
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

}  // namespace
}  // namespace kelvane::test
