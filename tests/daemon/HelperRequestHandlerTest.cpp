/*
 * Drives the helper's request handler directly through StateFixture, with no socket, and checks
 * each reply together with the daemon state and SMC writes it leaves behind. The tests cover
 * request decoding, the protocol version check, heartbeat bookkeeping, clamping of the failsafe
 * limit and of fan speeds, argument errors, and refusals during a thermal emergency. They also
 * check that a fan request which fails partway still leaves manual control marked, so the watchdog
 * tick later returns the fans to automatic. The fixture's clock starts at 1000, so an unchanged
 * lastHeartbeatUptime of 1000 means that request did not count as a heartbeat.
 */
#include <cmath>
#include <future>
#include <limits>

#include "StateFixture.hpp"

namespace kelvane::test {
namespace {

namespace Text = HelperReplyText;

using RequestHandlerTest = StateFixture;

// Even with the clock moved to 1500, ping leaves the heartbeat at its starting 1000. Its reply
// still carries the failsafe limit of 92.0 and the emergency flag, but no fan list.
TEST_F(RequestHandlerTest, PingAnswersPongWithLimitAndNoFansAndIsNoHeartbeat) {
    now_ = 1500;
    const HelperResponse reply = send(action("ping"));
    EXPECT_EQ(reply, HelperResponse(true, "pong", std::nullopt, false, 92.0));
    EXPECT_EQ(state_->lastHeartbeatUptime, 1000);
}

// Status returns the fan list without touching the heartbeat. Heartbeat gives a reply equal to
// status but also stores the current uptime of 1500.
TEST_F(RequestHandlerTest, StatusReadsFansAndHeartbeatAlsoRefreshes) {
    now_ = 1500;
    const HelperResponse status = send(action("status"));
    EXPECT_TRUE(status.ok());
    ASSERT_TRUE(status.fans());
    EXPECT_EQ(status.fans()->size(), 2u);
    EXPECT_EQ(status.emergencyActive(), false);
    EXPECT_EQ(status.failsafeTempC(), 92.0);
    EXPECT_FALSE(status.message());
    EXPECT_EQ(state_->lastHeartbeatUptime, 1000);

    const HelperResponse heartbeat = send(action("heartbeat"));
    EXPECT_EQ(heartbeat, status);
    EXPECT_EQ(state_->lastHeartbeatUptime, 1500);
}

// The handler runs on a second thread, and the ten-second wait turns any attempt to take the lock
// into a failure instead of a hang. The inputs cover empty bytes, a missing version, a wrongly
// cased action, truncated JSON, a non-object and 20000 nested braces.
TEST_F(RequestHandlerTest, UndecodableRequestsGetTheMalformedReplyWithoutTheLock) {
    // Held by this thread: a handler that took the lock would never return.
    std::lock_guard<std::mutex> held(state_->lock);
    for (const std::string& bytes : std::vector<std::string>{"", "\n", "garbage\n", "{\"action\":\"ping\"}\n", "{\"version\":1,\"action\":\"Ping\"}\n",
                                    "{\"version\":1,\"action\":\"ping\"", "[1,2]\n", std::string(20000, '{')}) {
        auto reply = std::async(std::launch::async, [&] { return handleHelperRequestBytes(*state_, bytes, clock()); });
        ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready) << bytes;
        EXPECT_EQ(reply.get(), HelperResponse(false, std::string(Text::malformed))) << bytes;
    }
}

// For versions 0, 2 and -1, the reply carries only the mismatch text, with no fans or limit, and
// the heartbeat stays at 1000.
TEST_F(RequestHandlerTest, OtherVersionsAreRefusedWithNothingElse) {
    for (int version : {0, 2, -1}) {
        const HelperResponse reply = send({{"version", version}, {"action", "setAuto"}});
        EXPECT_EQ(reply, HelperResponse(false, std::string(Text::versionMismatch))) << version;
    }
    EXPECT_EQ(state_->lastHeartbeatUptime, 1000);
}

// The cases run in order on one state, so the case with no limit shows that 85.5 from the case
// before is kept. The results show clamping into 80..100: 70 becomes 80 and 120 becomes 100.
TEST_F(RequestHandlerTest, FailsafeLimitIsClampedAndKept) {
    struct Case {
        std::optional<double> sent;
        double expected;
    };
    for (const Case& c : {Case{70, 80}, Case{120, 100}, Case{85.5, 85.5}, Case{std::nullopt, 85.5}, Case{80, 80}}) {
        nlohmann::json request = action("setFailsafeTemp");
        if (c.sent) request["failsafeTempC"] = *c.sent;
        EXPECT_EQ(send(request), HelperResponse(true, std::nullopt, std::nullopt, false, c.expected)) << request.dump();
        EXPECT_EQ(state_->failsafeTempC, c.expected);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // JSON cannot carry NaN, so the typed overload sends it. Refusing it leaves 80, the value from
    // the last case.
    EXPECT_EQ(send(HelperRequest(HelperAction::setFailsafeTemp, std::nullopt, std::nullopt, std::nullopt, nan)),
              HelperResponse(false, std::string(Text::invalidFailsafe)));
    EXPECT_EQ(state_->failsafeTempC, 80);
}

// A request for 500 RPM on fan 0 comes out as a target of 1200 on this profile. Only that fan
// switches to mode 1, and the request also refreshes the heartbeat to 1200.
TEST_F(RequestHandlerTest, SetFanClampsToTheSafeRangeAndMarksManualControl) {
    now_ = 1200;
    const HelperResponse reply = send(setFan(0, 500));
    ASSERT_TRUE(reply.ok()) << reply.message().value_or("");
    EXPECT_EQ(target(0), 1200);
    EXPECT_EQ(mode(0), 1);
    EXPECT_EQ(mode(1), 0);
    ASSERT_TRUE(reply.fans());
    EXPECT_EQ(reply.fans()->at(0).targetRPM, 1200);
    EXPECT_EQ(reply.emergencyActive(), false);
    EXPECT_EQ(reply.failsafeTempC(), 92.0);
    EXPECT_TRUE(state_->isManualActive);
    EXPECT_EQ(state_->lastHeartbeatUptime, 1200);

    // 99999 is capped at the fan's own reported maximum.
    ASSERT_TRUE(send(setFan(1, 99999)).ok());
    EXPECT_EQ(target(1), maximum(1));
}

TEST_F(RequestHandlerTest, SetFanArgumentErrors) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A setFan request missing either fanIndex or rpm gets the same reply.
    EXPECT_EQ(send(nlohmann::json{{"version", 1}, {"action", "setFan"}, {"rpm", 2000}}),
              HelperResponse(false, std::string(Text::missingFanArguments)));
    EXPECT_EQ(send(nlohmann::json{{"version", 1}, {"action", "setFan"}, {"fanIndex", 0}}),
              HelperResponse(false, std::string(Text::missingFanArguments)));
    EXPECT_EQ(send(HelperRequest(HelperAction::setFan, 0, nan)), HelperResponse(false, std::string(Text::invalidRPM)));
    // No log-clear has happened on this fresh fixture, so zero writes means no failed request
    // reached the device.
    EXPECT_EQ(device_->writesTo("F0Tg"), 0u);
    EXPECT_FALSE(state_->isManualActive);
}

// 4294967296 is 2^32, which truncates to 0 in a 32-bit int. The message must echo the full 64-bit
// value, and the reply carries the fans but neither the emergency flag nor the limit.
TEST_F(RequestHandlerTest, FanIndexOutOfRangeIsAnSMCErrorWithTheFans) {
    // 64-bit indices that an int cannot hold must not wrap onto a real fan.
    for (long long index : {7LL, -1LL, 4294967296LL, std::numeric_limits<long long>::max(),
                            std::numeric_limits<long long>::min()}) {
        const HelperResponse reply = send(setFan(index, 2000));
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.message(), "Fan index " + std::to_string(index) + " out of range.");
        ASSERT_TRUE(reply.fans()) << index;
        EXPECT_EQ(reply.fans()->size(), 2u);
        EXPECT_FALSE(reply.emergencyActive());
        EXPECT_FALSE(reply.failsafeTempC());
    }
    EXPECT_EQ(device_->writesTo("F0Tg") + device_->writesTo("F1Tg"), 0u);
    EXPECT_FALSE(state_->isManualActive);
}

// The helper merges extra fields into a setAllFans request. An empty targets array falls back to
// rpm for every fan.
TEST_F(RequestHandlerTest, SetAllFansTargetsAndSingleSpeed) {
    auto request = [](nlohmann::json extra) {
        nlohmann::json r = action("setAllFans");
        r.update(extra);
        return r;
    };
    ASSERT_TRUE(send(request({{"targets", nlohmann::json::array()}, {"rpm", 2000}})).ok());
    EXPECT_EQ(target(0), 2000);
    EXPECT_EQ(target(1), 2000);

    // Extra targets are ignored.
    ASSERT_TRUE(send(request({{"targets", {2500, 2600, 2700}}})).ok());
    EXPECT_EQ(target(0), 2500);
    EXPECT_EQ(target(1), 2600);

    // Empty targets with no rpm leave nothing to apply.
    EXPECT_EQ(send(request({{"targets", nlohmann::json::array()}})),
              HelperResponse(false, std::string(Text::missingSpeeds)));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(send(HelperRequest(HelperAction::setAllFans, std::nullopt, inf)),
              HelperResponse(false, std::string(Text::invalidRPM)));
    device_->must({"log-clear"});
    // The log is cleared first, so zero writes afterwards shows that the NaN target is rejected
    // before fan 0's valid 3000 is written, even though a valid rpm is also present.
    EXPECT_EQ(send(HelperRequest(HelperAction::setAllFans, std::nullopt, 2000.0, std::vector<double>{3000, NAN})),
              HelperResponse(false, std::string(Text::invalidTargets)));
    EXPECT_EQ(device_->writesTo("F0Tg"), 0u);
}

TEST_F(RequestHandlerTest, SetAllFansWithOneTargetForcesOnlyTheFirstFan) {
    // A single target applies to fan 0 alone. Fan 1 stays in mode 0, with no rpm to fill it in.
    const HelperResponse reply = send({{"version", 1}, {"action", "setAllFans"}, {"targets", {3000}}});
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(mode(0), 1);
    EXPECT_EQ(target(0), 3000);
    EXPECT_EQ(mode(1), 0);
    EXPECT_TRUE(state_->isManualActive);
}

TEST_F(RequestHandlerTest, SetAllFansOnAFanlessMachine) {
    // The fanless profile has no fan for setAllFans to act on, so even a plain rpm is refused.
    start("fanless");
    EXPECT_EQ(send({{"version", 1}, {"action", "setAllFans"}, {"rpm", 2000}}),
              HelperResponse(false, std::string(Text::noFans)));
}

// A request that forced some fans before failing must leave them in the
// watchdog's care: if the application then dies, they go back to automatic.
TEST_F(RequestHandlerTest, PartlyFailedFanRequestsStillCountAsManualControl) {
    struct Case {
        const char* failingKey;
        nlohmann::json request;
        std::string message;
    };
    // Each case starts a fresh device and makes writes to one key fail. The expected messages are
    // quoted as the handler builds them.
    const Case cases[] = {
        // The reply names the fan that failed and the one that took its target.
        {"F1Tg", {{"version", 1}, {"action", "setAllFans"}, {"targets", {3000, 3100}}},
         "Could not set fan 1: Failed to write SMC key 'F1Tg' (rc=-2, smc=0x85). Fan 0 took the new target."},
        // The mode key is written, the target is not.
        {"F0Tg", setFan(0, 3000), "Failed to write SMC key 'F0Tg' (rc=-2, smc=0x85)."},
    };
    for (const Case& c : cases) {
        start("mode-keys");
        device_->must({"fail", c.failingKey, "write", "133"});
        const HelperResponse reply = send(c.request);
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.message(), c.message);
        ASSERT_TRUE(reply.fans());
        EXPECT_EQ(reply.fans()->at(0).mode, FanMode::manual) << c.failingKey;
        EXPECT_TRUE(state_->isManualActive) << c.failingKey;

        // Moving the clock 21 s, past the 20 s heartbeat limit, lets the watchdog tick return both
        // fans to mode 0. That only happens because isManualActive was set despite the failure.
        now_ += 21;
        tick();
        EXPECT_EQ(mode(0), 0) << c.failingKey;
        EXPECT_EQ(mode(1), 0) << c.failingKey;
    }
}

// The request first forces fan 0, then emergency and hot-streak state are set by hand, so setAuto
// has to clear all three and refresh the heartbeat to 1300.
TEST_F(RequestHandlerTest, SetAutoReturnsFansAndEndsTheEmergency) {
    ASSERT_TRUE(send(setFan(0, 3000)).ok());
    state_->emergencyActive = true;
    state_->hotStreakCount = 5;
    now_ = 1300;
    const HelperResponse reply = send(action("setAuto"));
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(reply.message(), std::string(Text::restoredAuto));
    EXPECT_EQ(reply.emergencyActive(), false);
    EXPECT_EQ(reply.failsafeTempC(), 92.0);
    ASSERT_TRUE(reply.fans());
    EXPECT_EQ(reply.fans()->at(0).mode, FanMode::auto_);
    EXPECT_EQ(mode(0), 0);
    EXPECT_FALSE(state_->isManualActive);
    EXPECT_FALSE(state_->emergencyActive);
    EXPECT_EQ(state_->hotStreakCount, 0);
    EXPECT_EQ(state_->lastHeartbeatUptime, 1300);
}

// A speed of 1e6 is capped at each fan's maximum. The log is then cleared, so any later F0Tg write
// would come from a refused request.
TEST_F(RequestHandlerTest, FanRequestsDuringAnEmergencyAreRefusedButRefreshTheHeartbeat) {
    // The fans at their maximum, as the failsafe holds them.
    ASSERT_TRUE(send(nlohmann::json{{"version", 1}, {"action", "setAllFans"}, {"rpm", 1e6}}).ok());
    device_->must({"log-clear"});
    state_->emergencyActive = true;
    state_->failsafeTempC = 85;
    int step = 0;
    for (const nlohmann::json& request :
         {setFan(0, 2000), nlohmann::json{{"version", 1}, {"action", "setAllFans"}, {"rpm", 2000}}}) {
        // The clock is set to 2001 and then 2002, so the heartbeat check proves each refused
        // request stored its own time.
        now_ = 2000 + ++step;
        const HelperResponse reply = send(request);
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.message(), std::string(Text::emergency));
        EXPECT_EQ(reply.emergencyActive(), true);
        EXPECT_EQ(reply.failsafeTempC(), 85.0);
        ASSERT_TRUE(reply.fans());
        EXPECT_EQ(reply.fans()->size(), 2u);
        EXPECT_EQ(state_->lastHeartbeatUptime, now_);
    }
    EXPECT_EQ(device_->writesTo("F0Tg"), 0u);
    // A ping after the refusals still reports the emergency, so refusing the requests did not end
    // it.
    EXPECT_EQ(send(action("ping")).emergencyActive(), true);
}

}  // namespace
}  // namespace kelvane::test
