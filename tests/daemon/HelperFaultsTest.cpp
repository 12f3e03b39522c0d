// The daemon's requests and ticks when fans will not go back to automatic and
// when the SMC goes away and comes back, against the in-process device.
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "InProcessDevice.hpp"
#include "daemon/HelperFanRelease.hpp"
#include "daemon/HelperRequestHandler.hpp"
#include "daemon/HelperTick.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

const std::string kStuckFan0 =
    "Automatic fan control not restored for fan 0: Failed to write SMC key 'F0Md' (rc=-2, smc=0x85).";
const std::string kUnreachable = "Unable to open AppleSMC IOKit service.";
const std::string kRestoredLine = "[kelvane-helper] Automatic fan control restored for every fan.";

// A daemon state over an in-process device whose SMC client runs on a clock
// the test moves, so reconnecting costs no real time.
class HelperFaultsTest : public ::testing::Test {
protected:
    void SetUp() override { useDevice("mode-keys"); }

    void useDevice(const std::string& profile) {
        state_.reset();
        device_.reset();
        device_ = std::make_unique<InProcessDevice>(profile);
        auto smc = std::make_shared<SMCClient>(SMCClockHooks{[this] { return smcNow_; },
                                                             [this](std::chrono::steady_clock::duration d) {
                                                                 smcNow_ += d;
                                                                 ++smcSleeps_;
                                                                 if (onSmcSleep_) onSmcSleep_();
                                                             }});
        auto sensors = std::make_unique<SensorMonitor>(smc, (dir_ / "no-hid.so").string());
        state_ = std::make_unique<HelperDaemonState>(smc, std::move(sensors), now_);
    }

    HelperResponse send(const nlohmann::json& request) {
        return handleHelperRequestBytes(*state_, request.dump() + "\n", clock(), sink());
    }
    static nlohmann::json action(const std::string& name) { return {{"version", 1}, {"action", name}}; }
    static nlohmann::json setAllFans(double rpm) { return {{"version", 1}, {"action", "setAllFans"}, {"rpm", rpm}}; }

    void tick() { runHelperTick(*state_, clock(), sink()); }
    UptimeClock clock() {
        return [this] { return now_; };
    }
    HelperLogSink sink() {
        return [this](const std::string& line) { log_.push_back(line); };
    }

    int mode(int fan) { return device_->fan(fan).at("mode").get<int>(); }
    void restartDevice() {
        device_.reset();
        device_ = std::make_unique<InProcessDevice>("mode-keys");
    }
    size_t logged(const std::string& line) { return static_cast<size_t>(std::count(log_.begin(), log_.end(), line)); }

    TempDir dir_;
    ScopedEnv root_{"KELVANE_ROOT", dir_.path().string()};
    double now_ = 1000;
    std::chrono::steady_clock::time_point smcNow_{};
    int smcSleeps_ = 0;
    // Run on each pause of the SMC client (between two tries of the unlock).
    std::function<void()> onSmcSleep_;
    std::unique_ptr<InProcessDevice> device_;
    std::unique_ptr<HelperDaemonState> state_;
    std::vector<std::string> log_;
};

TEST_F(HelperFaultsTest, SetAutoNamesTheFansLeftForcedAndTheTickRetriesUntilTheyReturn) {
    ASSERT_TRUE(send(setAllFans(3000)).ok());
    device_->must({"fail", "F0Md", "write", "0x85"});

    const HelperResponse reply = send(action("setAuto"));
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(reply.message(), kStuckFan0);
    ASSERT_TRUE(reply.fans());
    EXPECT_EQ(reply.fans()->at(0).mode, FanMode::manual);
    EXPECT_EQ(reply.fans()->at(1).mode, FanMode::auto_);
    EXPECT_TRUE(state_->isManualActive);
    EXPECT_EQ(log_, std::vector<std::string>{"[kelvane-helper] " + kStuckFan0 + " Retrying on every tick."});

    // Tried again on every tick and by every setAuto, logged once.
    device_->must({"log-clear"});
    now_ += 2;
    tick();
    now_ += 2;
    tick();
    EXPECT_EQ(send(action("setAuto")).message(), kStuckFan0);
    EXPECT_EQ(device_->writesTo("F0Md"), 3u);
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(mode(0), 1);

    device_->must({"unfail", "all"});
    now_ += 2;
    tick();
    EXPECT_EQ(mode(0), 0);
    EXPECT_FALSE(state_->isManualActive);
    EXPECT_EQ(log_.back(), kRestoredLine);
    device_->must({"log-clear"});
    tick();
    EXPECT_EQ(device_->writesTo("F0Md"), 0u);  // nothing left to retry
    EXPECT_EQ(send(action("setAuto")).message(), "Restored automatic fan control.");
}

TEST_F(HelperFaultsTest, TheWatchdogKeepsTryingAFanThatWillNotReturn) {
    ASSERT_TRUE(send({{"version", 1}, {"action", "setFan"}, {"fanIndex", 0}, {"rpm", 3000}}).ok());
    device_->must({"fail", "F0Md", "write", "0x85"});
    now_ += 21;
    tick();
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "[kelvane-helper] Watchdog timeout (21s) \u2014 restoring Auto fan control.",
                        "[kelvane-helper] " + kStuckFan0 + " Retrying on every tick."}));
    EXPECT_TRUE(state_->isManualActive);
    for (int i = 0; i < 3; ++i) {
        now_ += 2;
        tick();
    }
    EXPECT_EQ(log_.size(), 2u);  // no second watchdog line, no repeated failure
    EXPECT_EQ(mode(0), 1);

    device_->must({"unfail", "all"});
    now_ += 2;
    tick();
    EXPECT_EQ(mode(0), 0);
    EXPECT_EQ(log_.back(), kRestoredLine);
    EXPECT_FALSE(state_->isManualActive);
}

TEST_F(HelperFaultsTest, AFanRequestTakesTheFansOverFromAPendingRelease) {
    ASSERT_TRUE(send(setAllFans(3000)).ok());
    device_->must({"fail", "F0Md", "write", "0x85"});
    ASSERT_FALSE(send(action("setAuto")).ok());
    // The application sets its preset again: the fans are its own once more.
    ASSERT_TRUE(send(setAllFans(3500)).ok());
    device_->must({"unfail", "all"});
    now_ += 2;
    tick();
    EXPECT_EQ(mode(0), 1);
    EXPECT_EQ(mode(1), 1);
    EXPECT_TRUE(state_->isManualActive);
    EXPECT_EQ(logged(kRestoredLine), 0u);
}

TEST_F(HelperFaultsTest, AnEmergencyReleaseWithFansLeftForcedIsRetried) {
    for (double core : {95.0, 95.0}) {
        device_->must({"pin", "TC0C", std::to_string(core)});
        now_ += 2;
        tick();
    }
    ASSERT_TRUE(state_->emergencyActive);
    ASSERT_EQ(mode(1), 1);
    device_->must({"fail", "F1Md", "write", "0x85"});
    device_->must({"pin", "TC0C", "80"});
    now_ += 2;
    tick();
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_EQ(mode(0), 0);
    EXPECT_EQ(mode(1), 1);
    EXPECT_TRUE(state_->isManualActive);

    device_->must({"unfail", "all"});
    now_ += 2;
    tick();
    EXPECT_EQ(mode(1), 0);
    EXPECT_EQ(log_.back(), kRestoredLine);
}

TEST_F(HelperFaultsTest, BeforeExitTheReleaseIsTriedAgainWithinItsWindow) {
    ASSERT_TRUE(send(setAllFans(3000)).ok());
    device_->must({"fail", "F0Md", "write", "0x85"});
    int pauses = 0;
    FanRelease outcome = releaseFansBeforeExit(*state_, std::chrono::seconds(30), [&](std::chrono::milliseconds) {
        if (++pauses == 2) device_->must({"unfail", "all"});
    });
    EXPECT_TRUE(outcome.complete());
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(mode(0), 0);

    // A fault that outlasts the window is reported as it stands.
    ASSERT_TRUE(send(setAllFans(3000)).ok());
    device_->must({"fail", "F0Md", "write", "0x85"});
    outcome = releaseFansBeforeExit(*state_, std::chrono::milliseconds(0), [&](std::chrono::milliseconds) { ++pauses; });
    EXPECT_EQ(fanReleaseFailureText(outcome), kStuckFan0);
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(mode(0), 1);
}

// The failsafe on a machine whose thermal unlock never takes effect: it
// never waits for the unlock (a request behind it would wait too), says once
// what fails, and its refusal does not claim the fans are at maximum.
TEST_F(HelperFaultsTest, AnEmergencyThatCannotUnlockTheFansNeverWaitsAndSaysSo) {
    useDevice("ftst-unlock");
    device_->must({"unlock", "never"});
    device_->must({"pin", "TC0P", "99"});
    now_ += 2;
    tick();
    now_ += 2;
    tick();
    ASSERT_TRUE(state_->emergencyActive);
    EXPECT_EQ(smcSleeps_, 0);
    EXPECT_EQ(log_.size(), 1u);  // the trigger: waiting for the unlock is no failure yet
    HelperResponse refused = send(setAllFans(3000));
    EXPECT_EQ(refused.message(), "Thermal emergency protection active; forcing fans to maximum speed.");
    ASSERT_TRUE(refused.fans());
    EXPECT_EQ(refused.fans()->at(0).mode, FanMode::systemLocked);
    EXPECT_EQ(refused.emergencyActive(), true);

    const std::string failure =
        "[kelvane-helper] Thermal failsafe could not force fans 0, 1 to maximum speed: Timed out waiting for "
        "AppleSMC thermal unlock (Ftst). Retrying on every tick.";
    smcNow_ += std::chrono::milliseconds(6500);
    for (int i = 0; i < 3; ++i) {
        now_ += 2;
        tick();
    }
    EXPECT_EQ(logged(failure), 1u);
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(smcSleeps_, 0);
    EXPECT_EQ(send(setAllFans(3000)).message(),
              "Thermal emergency protection active; fans not at maximum speed: Timed out waiting for AppleSMC "
              "thermal unlock (Ftst).");
    EXPECT_EQ(device_->ftst(), 1);  // it may still take effect

    device_->must({"unlock", "mode-zero", "0"});
    EXPECT_FALSE(retryEmergencyHold(*state_, sink()));
    for (int fan : {0, 1}) {
        EXPECT_EQ(mode(fan), 1);
        EXPECT_EQ(device_->fan(fan).at("target"), device_->fan(fan).at("max"));
    }
    EXPECT_EQ(log_.back(), "[kelvane-helper] Thermal failsafe holds every fan at maximum speed.");
    EXPECT_EQ(send(setAllFans(3000)).message(), "Thermal emergency protection active; fans held at maximum speed.");

    device_->must({"pin", "TC0P", "80"});
    now_ += 2;
    tick();
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_EQ(device_->ftst(), 0);
    EXPECT_EQ(mode(0), 3);  // the system's once more
}

// Forcing through an unreadable mask fails as a whole; the failsafe says so
// once and keeps trying until the mask can be read again.
TEST_F(HelperFaultsTest, TheFailsafeRetriesAMaskThatCannotBeRead) {
    useDevice("forced-mask");
    device_->must({"fail", "FS! ", "read", "133"});
    device_->must({"pin", "TC0P", "99"});
    for (int i = 0; i < 4; ++i) {
        now_ += 2;
        tick();
    }
    ASSERT_TRUE(state_->emergencyActive);
    // The mask is every fan's mode: none can be told forced or not.
    EXPECT_EQ(log_, (std::vector<std::string>{
                        "[kelvane-helper] Thermal failsafe triggered at 99.0\u00B0C (limit 92.0\u00B0C)!",
                        "[kelvane-helper] Thermal failsafe cannot read fans 0, 1, 2: Failed to read SMC key 'FS! ' "
                        "(rc=-2, smc=0x85). Retrying on every tick."}));
    EXPECT_EQ(device_->must({"status"}).at("mask"), 0);
    EXPECT_EQ(send(setAllFans(3000)).message(),
              "Thermal emergency protection active; fans not at maximum speed: Fan 0 cannot be read: Failed to read "
              "SMC key 'FS! ' (rc=-2, smc=0x85).");

    device_->must({"unfail", "all"});
    now_ += 2;
    tick();
    EXPECT_EQ(device_->must({"status"}).at("mask"), 7);
    EXPECT_EQ(log_.back(), "[kelvane-helper] Thermal failsafe holds every fan at maximum speed.");
}

// A mask that cannot be read says nothing of the fans it covers: they are
// never shown automatic. Set by a request they read unknown; held by the
// failsafe at full speed they are judged so by their targets and speeds, and
// left alone.
TEST_F(HelperFaultsTest, AMaskThatCannotBeReadLeavesEveryFanUnknownNeverAutomatic) {
    const std::string held = "Thermal emergency protection active; fans held at maximum speed.";
    const struct {
        const char* name;
        bool emergency;
        std::optional<std::string> refusal;  // of a set, during the emergency
    } cases[] = {
        {"set by a request", false, std::nullopt},
        {"held by the failsafe", true, held},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDevice("forced-mask");
        log_.clear();
        if (c.emergency) {
            device_->must({"pin", "TC0P", "99"});
            for (int i = 0; i < 2; ++i) {
                now_ += 2;
                tick();
            }
            ASSERT_TRUE(state_->emergencyActive);
        } else {
            ASSERT_TRUE(send({{"version", 1}, {"action", "setAllFans"}, {"targets", {5500, 5500, 6000}}}).ok());
        }
        device_->must({"tick", "50"});
        ASSERT_EQ(device_->must({"status"}).at("mask"), 7);
        device_->must({"fail", "FS! ", "read", "133"});
        device_->must({"log-clear"});

        const HelperResponse status = send(action("status"));
        ASSERT_TRUE(status.fans());
        for (const FanSnapshot& fan : *status.fans()) EXPECT_EQ(fan.mode, FanMode::unknown) << fan.id;
        for (int i = 0; i < 3; ++i) {
            now_ += 2;
            tick();
        }
        EXPECT_EQ(device_->writesTo("FS! "), 0u);
        EXPECT_EQ(device_->must({"status"}).at("mask"), 7);
        if (c.refusal) {
            EXPECT_EQ(send(setAllFans(3000)).message(), *c.refusal);
            EXPECT_EQ(send(action("heartbeat")).emergencyHoldFailure(), std::nullopt);
        }
        EXPECT_EQ(log_.size(), c.emergency ? 1u : 0u);  // the trigger alone
    }
}

// The failsafe forces both fans to maximum when fan 1's keys begin to fail.
// A fan whose mode cannot be read is judged by its target and speed: with
// its target at the maximum it is held (its speed there too) or on its way,
// and is left alone; forcing it again waited out the unlock and said it
// could not force a fan the device showed held. Shown slower, it is forced,
// and "could not force" is what happened; with its target and speed
// unreadable too, it is said to be unreadable.
TEST_F(HelperFaultsTest, AFanWhoseModeCannotBeReadIsJudgedByItsTargetAndSpeed) {
    // The unlock's wait runs out on a key that refuses without reading locked.
    const std::string timedOut = "Failed to write SMC key 'F1Md' (rc=-2, smc=0x86).";
    const std::string unreadable = "Fan 1 cannot be read: Failed to read SMC key 'F1Tg' (rc=-2, smc=0x86).";
    const std::string held = "Thermal emergency protection active; fans held at maximum speed.";
    const std::string notHeld = "Thermal emergency protection active; fans not at maximum speed: ";
    const struct {
        const char* name;
        bool atFullSpeed;  // when the fault comes
        std::vector<std::vector<std::string>> fault;
        std::vector<std::string> logged;
        std::optional<std::string> holdFailure;
        std::string refusal;
    } cases[] = {
        {"shown at full speed", true, {{"fail", "F1Md", "all", "134"}}, {}, std::nullopt, held},
        {"on its way to full speed", false, {{"fail", "F1Md", "all", "134"}}, {}, std::nullopt,
         "Thermal emergency protection active; forcing fans to maximum speed."},
        {"shown slower", true,
         {{"fail", "F1Md", "all", "134"}, {"pin", "F1Tg", "3000"}, {"pin", "F1Ac", "3000"}},
         {"Thermal failsafe could not force fan 1 to maximum speed: " + timedOut}, timedOut, notHeld + timedOut},
        {"target and speed unreadable too", true,
         {{"fail", "F1Md", "all", "134"}, {"fail", "F1Tg", "all", "134"}, {"fail", "F1Ac", "all", "134"}},
         {"Thermal failsafe cannot read fan 1: Failed to read SMC key 'F1Tg' (rc=-2, smc=0x86)."}, unreadable,
         notHeld + unreadable},
        // Fan 1 first waits for the unlock, then times out. The reply's one
        // reason is the fan surely not at full speed.
        {"fan 0 unreadable, fan 1 shown slower", true,
         {{"fail", "F0Md", "all", "134"},
          {"fail", "F0Tg", "all", "134"},
          {"fail", "F0Ac", "all", "134"},
          {"fail", "F1Md", "all", "134"},
          {"pin", "F1Tg", "3000"},
          {"pin", "F1Ac", "3000"}},
         {"Thermal failsafe cannot read fan 0: Failed to read SMC key 'F0Tg' (rc=-2, smc=0x86).",
          "Thermal failsafe could not force fan 1 to maximum speed: " + timedOut +
              " Thermal failsafe cannot read fan 0: Failed to read SMC key 'F0Tg' (rc=-2, smc=0x86)."},
         timedOut, notHeld + timedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDevice("mode-keys");
        log_.clear();
        device_->must({"pin", "TC0C", "99"});
        for (int i = 0; i < 2; ++i) {
            now_ += 2;
            tick();
        }
        ASSERT_TRUE(state_->emergencyActive);
        if (c.atFullSpeed) device_->must({"tick", "50"});  // the fans reach their maximum

        for (const auto& words : c.fault) device_->must(words);
        device_->must({"log-clear"});
        for (int i = 0; i < 3; ++i) {
            now_ += 2;
            tick();
            smcNow_ += std::chrono::milliseconds(6500);  // the unlock's wait, when one was started
        }
        std::vector<std::string> expected = {"[kelvane-helper] Thermal failsafe triggered at 99.0\u00B0C (limit 92.0\u00B0C)!"};
        for (const std::string& line : c.logged) expected.push_back("[kelvane-helper] " + line + " Retrying on every tick.");
        EXPECT_EQ(log_, expected);
        // Fan 1 forced again (its mode write refused, the unlock raised) only when shown slower.
        EXPECT_EQ(device_->writesTo("Ftst") > 0, c.holdFailure == timedOut);
        EXPECT_EQ(send(action("heartbeat")).emergencyHoldFailure(), c.holdFailure);
        EXPECT_EQ(send(setAllFans(3000)).message(), c.refusal);
    }
}

// A wait for the thermal unlock that the hold gave up (the fan it was for
// came back to full speed) used to stay: a later forcing that needed the
// unlock timed out at once on it, and the failsafe said it could not force a
// fan it had not waited for. The later forcing waits its own whole time.
TEST_F(HelperFaultsTest, AnUnlockWaitTheHoldGaveUpIsNotHeldAgainstALaterForcing) {
    device_->must({"pin", "TC0C", "99"});
    for (int i = 0; i < 2; ++i) {
        now_ += 2;
        tick();
    }
    ASSERT_TRUE(state_->emergencyActive);
    device_->must({"tick", "50"});
    const std::vector<std::string> slower = {"F1Tg", "F1Ac"};
    device_->must({"fail", "F1Md", "all", "134"});
    for (const auto& key : slower) device_->must({"pin", key, "3000"});
    now_ += 2;
    tick();  // the hold begins to wait for the unlock
    for (const auto& key : slower) device_->must({"unpin", key});
    now_ += 2;
    tick();  // back at full speed: nothing waits any more
    smcNow_ += std::chrono::seconds(30);

    for (const auto& key : slower) device_->must({"pin", key, "3000"});
    now_ += 2;
    tick();
    EXPECT_EQ(log_.size(), 1u) << log_.back();  // the trigger: waiting is no failure yet
    smcNow_ += std::chrono::milliseconds(6500);
    now_ += 2;
    tick();
    EXPECT_EQ(log_.back(), "[kelvane-helper] Thermal failsafe could not force fan 1 to maximum speed: Failed to "
                           "write SMC key 'F1Md' (rc=-2, smc=0x86). Retrying on every tick.");
}

TEST_F(HelperFaultsTest, ReleaseFailureTexts) {
    const SMCError refused = SMCError::writeFailed("F0Md", -2, 0x85);
    const struct {
        FanRelease outcome;
        std::string text;
    } cases[] = {
        {{{{0, refused}}, std::nullopt}, kStuckFan0},
        {{{{1, std::nullopt}}, std::nullopt}, "Automatic fan control not restored for fan 1."},
        {{{{0, std::nullopt}, {2, SMCError::writeFailed("FS! ", -2, 0x85)}}, std::nullopt},
         "Automatic fan control not restored for fans 0, 2: Failed to write SMC key 'FS! ' (rc=-2, smc=0x85)."},
        {{{}, SMCError::openFailed()}, kUnreachable},
        {{{}, SMCError::readFailed("FNum", -2, 0x85)},
         "Automatic fan control not restored: Failed to read SMC key 'FNum' (rc=-2, smc=0x85)."},
        // Not known to be forced: said to be unreadable, and not "still forced".
        {{{{1, SMCError::readFailed("F1Md", -2, 0x86), true}}, std::nullopt},
         "Fan 1 cannot be read: Failed to read SMC key 'F1Md' (rc=-2, smc=0x86)."},
        {{{{0, refused}, {1, SMCError::readFailed("F1Md", -2, 0x86), true}, {2, SMCError::readFailed("F2Md", -2, 0x86), true}},
          std::nullopt},
         kStuckFan0 + " Fans 1, 2 cannot be read: Failed to read SMC key 'F1Md' (rc=-2, smc=0x86)."},
    };
    for (const auto& c : cases) EXPECT_EQ(fanReleaseFailureText(c.outcome), c.text);
}

// A fan whose mode key fails waits out the thermal unlock in every request
// that sets it. The reply says which fan failed and why, and which took the
// new target (left forced, in the watchdog's care); the log says it once per
// fan and reason, and once more when the fan takes a request again.
TEST_F(HelperFaultsTest, AFanThatCannotBeSetIsNamedInTheReplyAndLoggedOnce) {
    // The daemon knows its fans' mode keys from the start.
    ASSERT_TRUE(send(action("status")).ok());
    device_->must({"fail", "F1Md", "all", "133"});
    const std::string unlockFailure = "Could not set fan 1: Failed to write SMC key 'F1Md' (rc=-2, smc=0x85).";
    for (int attempt = 0; attempt < 2; ++attempt) {
        const HelperResponse reply = send(setAllFans(3000));
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.message(), unlockFailure + " Fan 0 took the new target.");
        ASSERT_TRUE(reply.fans());
        EXPECT_EQ(reply.fans()->at(0).mode, FanMode::manual);
        EXPECT_EQ(reply.fans()->at(0).targetRPM, 3000);
        EXPECT_TRUE(state_->isManualActive);
    }
    EXPECT_EQ(log_, std::vector<std::string>{"[kelvane-helper] " + unlockFailure});

    // Another reason is another line; setFan names its own fan in the log.
    device_->must({"unfail", "all"});
    device_->must({"fail", "F1Tg", "write", "133"});
    EXPECT_EQ(send({{"version", 1}, {"action", "setFan"}, {"fanIndex", 1}, {"rpm", 3000}}).message(),
              "Failed to write SMC key 'F1Tg' (rc=-2, smc=0x85).");
    EXPECT_EQ(log_.back(), "[kelvane-helper] Could not set fan 1: Failed to write SMC key 'F1Tg' (rc=-2, smc=0x85).");
    // A fan index out of range is the client's mistake: not logged.
    const std::size_t lines = log_.size();
    EXPECT_FALSE(send({{"version", 1}, {"action", "setFan"}, {"fanIndex", 7}, {"rpm", 3000}}).ok());
    EXPECT_EQ(log_.size(), lines);

    device_->must({"unfail", "all"});
    EXPECT_TRUE(send(setAllFans(3000)).ok());
    EXPECT_EQ(log_.back(), "[kelvane-helper] Fan 1 takes the speeds it is asked for again.");
    EXPECT_TRUE(send(setAllFans(3100)).ok());
    EXPECT_EQ(log_.size(), lines + 1);
}

// The reply says what the device shows once a request failed part-way: an
// unlock that timed out is lowered, and with it the fan set before goes back
// to the system, so no fan took the target; a fan whose target the device
// does not show took nothing either.
TEST_F(HelperFaultsTest, AFailedRequestNamesOnlyTheFansTheDeviceShowsAtTheirNewTargets) {
    const std::string refused = "Could not set fan 1: Failed to write SMC key 'F1Md' (rc=-2, smc=0x86).";
    const struct {
        const char* name;
        const char* profile;
        std::vector<std::vector<std::string>> fault;
        // Applied while fan 1 waits for the unlock, fan 0 set.
        std::vector<std::vector<std::string>> meanwhile;
        std::string message;
        std::optional<int> fan0Mode;  // as the reply reads it; none: not in the reply
        int fan0OnDevice;
        bool manualActive;
    } cases[] = {
        {"mode key that needs no unlock", "mode-keys", {{"fail", "F1Md", "all", "134"}}, {},
         refused + " Fan 0 took the new target.", 1, 1, true},
        {"unlock lowered again", "ftst-unlock", {{"unlock", "mode-zero", "0"}, {"fail", "F1md", "all", "134"}}, {},
         "Could not set fan 1: Failed to write SMC key 'F1md' (rc=-2, smc=0x86). No fan took the new target; every "
         "fan is under the system's control.",
         3, 3, false},
        {"target not shown", "mode-keys", {{"pin", "F0Tg", "2000"}, {"fail", "F1Md", "all", "134"}}, {},
         refused + " No fan took the new target.", 1, 1, true},
        {"first fan fails", "mode-keys", {{"fail", "F0Md", "all", "134"}}, {},
         "Could not set fan 0: Failed to write SMC key 'F0Md' (rc=-2, smc=0x86).", -1, 0, false},
        // Forced, then unreadable: whether it took its target is not known,
        // and the watchdog must still hand it back.
        {"a forced fan that cannot be read", "mode-keys", {{"fail", "F0Md", "read", "134"}, {"fail", "F1Md", "all", "134"}},
         {}, refused + " Fan 0 cannot be read.", -1, 1, true},
        // The fans cannot be counted afterwards: fan 0 is not in the reply,
        // and it is not said to have taken nothing.
        {"fans no longer counted", "mode-keys", {{"fail", "F1Md", "all", "134"}}, {{"fail", "FNum", "read", "134"}},
         refused + " Fan 0 cannot be read.", std::nullopt, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDevice(c.profile);
        ASSERT_TRUE(send(action("status")).ok());
        for (const auto& words : c.fault) device_->must(words);
        onSmcSleep_ = [&] {
            for (const auto& words : c.meanwhile) device_->must(words);
        };
        const HelperResponse reply = send(setAllFans(3000));
        onSmcSleep_ = nullptr;
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.message(), c.message);
        ASSERT_TRUE(reply.fans());
        if (c.fan0Mode) {
            ASSERT_FALSE(reply.fans()->empty());
            EXPECT_EQ(static_cast<int>(reply.fans()->at(0).mode), *c.fan0Mode);
        } else {
            EXPECT_TRUE(reply.fans()->empty());
        }
        EXPECT_EQ(mode(0), c.fan0OnDevice);
        EXPECT_EQ(state_->isManualActive, c.manualActive);

        // Left forced, a fan is the watchdog's once the faults are gone.
        device_->must({"unfail", "all"});
        device_->must({"unpin", "all"});
        now_ += 21;
        tick();
        EXPECT_EQ(mode(0), c.fan0OnDevice == 1 ? 0 : c.fan0OnDevice);
    }
}

// The device goes away before the daemon has read a single temperature, and
// comes back: replies say what is going on, and once it answers everything
// works again, the failsafe included.
TEST_F(HelperFaultsTest, AnSMCThatGoesAwayIsReportedAndUsedAgainWhenItComesBack) {
    device_.reset();
    const HelperResponse status = send(action("status"));
    EXPECT_EQ(status, HelperResponse(false, kUnreachable, std::nullopt, false, 92.0));
    EXPECT_EQ(log_, std::vector<std::string>{"[kelvane-helper] Lost the connection to AppleSMC; reconnecting."});
    for (const nlohmann::json& request : {action("heartbeat"), setAllFans(3000), action("setAuto"),
                                          nlohmann::json{{"version", 1}, {"action", "setFan"}, {"fanIndex", 0}, {"rpm", 3000}}})
        EXPECT_EQ(send(request).message(), kUnreachable) << request.dump();
    EXPECT_EQ(send(action("ping")).message(), "pong");
    for (int i = 0; i < 3; ++i) {
        now_ += 2;
        tick();
    }
    EXPECT_FALSE(state_->emergencyActive);
    // The setAuto is retried by the ticks; each is logged once.
    EXPECT_EQ(log_, (std::vector<std::string>{"[kelvane-helper] Lost the connection to AppleSMC; reconnecting.",
                                              "[kelvane-helper] " + kUnreachable + " Retrying on every tick."}));

    restartDevice();
    smcNow_ += SMCClient::reconnectInterval;
    const HelperResponse back = send(action("status"));
    EXPECT_TRUE(back.ok());
    ASSERT_TRUE(back.fans());
    EXPECT_EQ(back.fans()->size(), 2u);
    EXPECT_EQ(log_.back(), "[kelvane-helper] Reconnected to AppleSMC.");
    ASSERT_TRUE(send(setAllFans(3000)).ok());
    EXPECT_EQ(mode(0), 1);

    device_->must({"pin", "TC0C", "99"});
    for (int i = 0; i < 2; ++i) {
        now_ += 2;
        tick();
    }
    EXPECT_TRUE(state_->emergencyActive);
    EXPECT_EQ(device_->fan(0).at("target"), device_->fan(0).at("max"));
}

TEST_F(HelperFaultsTest, FansForcedWhenTheSMCWentAwayAreReturnedOnceItIsBack) {
    ASSERT_TRUE(send(setAllFans(3000)).ok());
    device_.reset();
    now_ += 21;  // and the application is gone too
    tick();
    EXPECT_TRUE(state_->isManualActive);
    EXPECT_EQ(std::count(log_.begin(), log_.end(),
                         "[kelvane-helper] " + kUnreachable + " Retrying on every tick."),
              1);

    restartDevice();
    // The device came back as it left the fans: forced.
    device_->must({"pin", "F0Md", "1"});
    smcNow_ += SMCClient::reconnectInterval;
    now_ += 2;
    tick();
    EXPECT_TRUE(state_->isManualActive);
    device_->must({"unpin", "all"});
    smcNow_ += SMCClient::reconnectInterval;
    now_ += 2;
    tick();
    EXPECT_FALSE(state_->isManualActive);
    EXPECT_EQ(log_.back(), kRestoredLine);
}

}  // namespace
}  // namespace kelvane::test
