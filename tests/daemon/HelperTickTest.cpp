#include <cmath>

#include "StateFixture.hpp"
#include "sensors/SensorAggregation.hpp"

namespace kelvane::test {
namespace {

using TickTest = StateFixture;

const std::string kTriggerLine = "[kelvane-helper] Thermal failsafe triggered at 93.0\u00B0C (limit 92.0\u00B0C)!";

TEST_F(TickTest, OneHotTickBetweenCoolOnesNeverTriggers) {
    for (double core : {93.0, 91.0, 93.0, 91.0}) tickAt(core);
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_EQ(state_->hotStreakCount, 0);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(mode(0), 0);
}

TEST_F(TickTest, TwoHotTicksForceEveryFanToItsMaximumUntilEightDegreesBelow) {
    tickAt(93);
    EXPECT_FALSE(state_->emergencyActive);
    tickAt(93);
    ASSERT_TRUE(state_->emergencyActive);
    EXPECT_EQ(log_, std::vector<std::string>{kTriggerLine});
    for (int fan : {0, 1}) {
        EXPECT_EQ(mode(fan), 1);
        EXPECT_EQ(target(fan), maximum(fan));
    }
    EXPECT_FALSE(state_->isManualActive);  // the failsafe is not the application's manual control

    tickAt(95);
    EXPECT_EQ(state_->hotStreakCount, 3);
    EXPECT_EQ(log_.size(), 1u);  // logged once per emergency

    tickAt(86);  // between the release point and the limit: still held
    EXPECT_TRUE(state_->emergencyActive);
    EXPECT_EQ(state_->hotStreakCount, 0);
    EXPECT_EQ(send(setFan(0, 2000)).ok(), false);

    tickAt(84);
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_EQ(log_.back(), "[kelvane-helper] Core temp cooled to 84.0\u00B0C \u2014 releasing emergency lock.");
    // No manual control behind it: back to automatic.
    EXPECT_EQ(mode(0), 0);
    EXPECT_EQ(mode(1), 0);
    EXPECT_TRUE(send(setFan(0, 2000)).ok());
}

TEST_F(TickTest, TheLimitItselfCountsAsHotAndTheLogShowsTheLimitAsSet) {
    ASSERT_TRUE(send({{"version", 1}, {"action", "setFailsafeTemp"}, {"failsafeTempC", 85.5}}).ok());
    tickAt(85.5);
    tickAt(85.5);
    ASSERT_TRUE(state_->emergencyActive);
    EXPECT_EQ(log_.back(), "[kelvane-helper] Thermal failsafe triggered at 85.5\u00B0C (limit 85.5\u00B0C)!");
}

TEST_F(TickTest, ReleaseLeavesFansAtMaximumWhileTheApplicationIsStillHeartbeating) {
    ASSERT_TRUE(send(setFan(0, 2000)).ok());
    tickAt(93);
    tickAt(93);
    ASSERT_TRUE(state_->emergencyActive);
    now_ += 15;
    // Refused, but it keeps the heartbeat fresh.
    EXPECT_FALSE(send(setFan(0, 2000)).ok());
    now_ += 19;
    tickAt(80);
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_TRUE(state_->isManualActive);
    EXPECT_EQ(mode(0), 1);
    EXPECT_EQ(target(0), maximum(0));
    EXPECT_EQ(target(1), maximum(1));
}

TEST_F(TickTest, ReleaseWithoutARecentHeartbeatReturnsFansToAutomatic) {
    ASSERT_TRUE(send(setFan(0, 2000)).ok());
    tickAt(93);
    tickAt(93);
    now_ += 30;  // no heartbeat since; the watchdog stays away during the emergency
    tickAt(93);
    EXPECT_TRUE(state_->isManualActive);
    EXPECT_EQ(mode(0), 1);
    tickAt(80);
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_FALSE(state_->isManualActive);
    EXPECT_EQ(mode(0), 0);
    EXPECT_EQ(mode(1), 0);
}

TEST_F(TickTest, TheHoldReforcesOnlyFansBelowNinetyPercentOrInAutomatic) {
    tickAt(93);
    tickAt(93);
    ASSERT_TRUE(state_->emergencyActive);
    const double max0 = maximum(0);
    const double max1 = maximum(1);
    // The device keeps answering these targets, whatever is written.
    device_->must({"pin", "F0Tg", std::to_string(0.95 * max0)});
    device_->must({"pin", "F1Tg", std::to_string(0.85 * max1)});
    device_->must({"log-clear"});
    tickAt(93);
    EXPECT_EQ(device_->writesTo("F0Tg"), 0u);
    EXPECT_EQ(device_->writesTo("F1Tg"), 1u);

    device_->must({"unpin", "F0Tg"});
    device_->must({"pin", "F0Md", "0"});  // a fan the SMC took back to automatic
    device_->must({"log-clear"});
    tickAt(93);
    EXPECT_EQ(device_->writesTo("F0Tg"), 1u);
}

TEST_F(TickTest, WatchdogReturnsManualFansAfterTwentySecondsWithoutHeartbeat) {
    ASSERT_TRUE(send(setFan(0, 3000)).ok());
    now_ += 20;  // not yet: the time-out is "more than 20 s"
    tick();
    EXPECT_EQ(mode(0), 1);
    EXPECT_TRUE(log_.empty());

    now_ += 1.7;
    tick();
    EXPECT_EQ(log_, std::vector<std::string>{"[kelvane-helper] Watchdog timeout (21s) \u2014 restoring Auto fan control."});
    EXPECT_EQ(mode(0), 0);
    EXPECT_FALSE(state_->isManualActive);

    now_ += 60;  // once per period of manual control
    tick();
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(TickTest, HeartbeatsKeepTheWatchdogAway) {
    ASSERT_TRUE(send(setFan(0, 3000)).ok());
    for (int i = 0; i < 5; ++i) {
        now_ += 15;
        ASSERT_TRUE(send(action("heartbeat")).ok());
        tick();
    }
    EXPECT_EQ(mode(0), 1);
    EXPECT_TRUE(log_.empty());
}

TEST_F(TickTest, NoReadableCoreTemperatureNeverStartsAnEmergency) {
    const nlohmann::json keys = device_->must({"keys", "T"}).at("keys");
    // "nan" where the type can carry it, else a reading too cold to be real.
    for (const auto& key : keys) {
        if (!device_->ctl({"pin", key.at("key"), "nan"}).value("ok", false)) device_->ctl({"pin-hex", key.at("key"), "00"});
    }
    ASSERT_FALSE(state_->sensors->peakCoreTemperature());
    state_->hotStreakCount = 1;
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_EQ(state_->hotStreakCount, 1);  // left as it was
    EXPECT_EQ(mode(0), 0);
}

// During an emergency, a reading in which core keys that answered before
// fail, or give a value that is no temperature, may lack the hot ones:
// however cool the rest (or the summaries the reader falls back to) reads,
// it never releases the emergency, and says so once; the first full reading
// that is cool does. A key reading 0 is a core powered down, which lets go.
TEST_F(TickTest, AReadingWithoutCoreSensorsReadBeforeNeverReleasesTheEmergency) {
    std::vector<std::vector<std::string>> failEveryCoreKey;
    const nlohmann::json keys = device_->must({"keys", "T"}).at("keys");
    for (const auto& key : keys) {
        const std::string name = key.at("key");
        if (countsAsCoreKey(name)) failEveryCoreKey.push_back({"fail", name, "read", "133"});
    }
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> fault;
        std::string missing;
        bool held;
    } cases[] = {
        {"the hot key fails", {{"fail", "TC0C", "read", "133"}}, "TC0C", true},
        {"the hot key saturates", {{"pin", "TC0C", "127"}}, "TC0C", true},
        {"the hot key reads NaN", {{"pin", "TC0C", "nan"}}, "TC0C", true},
        {"the hot key reads below any temperature", {{"pin", "TC0C", "-40"}}, "TC0C", true},
        // Only the summaries are left, as after a lost connection.
        {"every core key fails", failEveryCoreKey, "", true},
        {"the hot key's core powers down", {{"pin", "TC0C", "0"}}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start("mode-keys");
        log_.clear();
        tickAt(99);
        tickAt(99);
        ASSERT_TRUE(state_->emergencyActive);
        device_->must({"unpin", "TC0C"});
        for (const auto& words : c.fault) device_->must(words);
        const auto partial = state_->sensors->readCoreTemperature();
        ASSERT_TRUE(partial.celsius);
        ASSERT_LE(*partial.celsius, 84);
        for (int i = 0; i < 3; ++i) {
            now_ += 2;
            tick();
        }
        ASSERT_EQ(log_.size(), 2u);  // the trigger, then the partial reading once, or the release
        if (!c.held) {
            EXPECT_FALSE(state_->emergencyActive);
            EXPECT_EQ(log_.back().rfind("[kelvane-helper] Core temp cooled to ", 0), 0u) << log_.back();
            continue;
        }
        EXPECT_TRUE(state_->emergencyActive);
        EXPECT_EQ(target(0), maximum(0));
        EXPECT_EQ(log_[1].rfind("[kelvane-helper] Core temp reads ", 0), 0u) << log_[1];
        if (!c.missing.empty()) {
            EXPECT_NE(log_[1].find("without core sensors that answered before (" + c.missing + ")"), std::string::npos)
                << log_[1];
        }
        EXPECT_NE(log_[1].find(" \u2014 keeping the emergency lock."), std::string::npos) << log_[1];

        device_->must({"unfail", "all"});
        device_->must({"unpin", "all"});
        tick();
        EXPECT_FALSE(state_->emergencyActive);
        EXPECT_EQ(log_.back().rfind("[kelvane-helper] Core temp cooled to ", 0), 0u) << log_.back();
    }
}

// Outside an emergency a partial reading below the limit ends no hot streak:
// it is no sign of cooling either.
TEST_F(TickTest, APartialCoolReadingDoesNotEndAHotStreak) {
    tickAt(99);
    ASSERT_EQ(state_->hotStreakCount, 1);
    device_->must({"fail", "TC0C", "read", "133"});
    tick();
    EXPECT_EQ(state_->hotStreakCount, 1);
    device_->must({"unfail", "all"});
    tickAt(99);
    EXPECT_TRUE(state_->emergencyActive);
}

TEST(DefaultDecimalText, PrintsLikeTheDefaultDoubleDescription) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{92, "92.0"}, Case{85.5, "85.5"}, Case{80, "80.0"}, Case{100, "100.0"},
                          Case{85.123, "85.123"}, Case{0.1 + 0.2, "0.30000000000000004"}})
        EXPECT_EQ(defaultDecimalText(c.value), c.text);
}

}  // namespace
}  // namespace kelvane::test
