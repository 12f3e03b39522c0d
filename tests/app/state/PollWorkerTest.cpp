// The blocking half of the poll: targets per mode, curve smoothing, the
// re-send rule and what each daemon answer leads to.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "protocol/HelperClientError.hpp"
#include "state/PollWorker.hpp"

namespace kelvane::test {
namespace {

using PollWorker::computeTargets;
using PollWorker::shouldApplyTargets;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

PresetMode flatCurve(const std::string& sensor, double fraction) {
    return PresetMode::sensorCurve(sensor, {CurvePoint(Uuid::random(), 50, fraction)});
}

FanPreset presetWith(PresetMode mode) {
    FanPreset preset;
    preset.id = Uuid::random();
    preset.name = "test";
    preset.mode = std::move(mode);
    return preset;
}

TEST(PollTargets, ConstantSpeedUsesPerFanEntriesOnlyWhenSplitAndPresent) {
    const std::vector<FanSnapshot> fans = {makeFan(0, 1200, 6000), makeFan(1, 1300, 6200)};
    const PresetMode mode = PresetMode::constantRPM(2500);
    struct Case {
        bool independent;
        std::map<int, double> manual;
        std::vector<double> expected;
    } cases[] = {
        {true, {{0, 3100}}, {3100, 2500}},    // fan 1 has no entry: the preset's speed
        {true, {}, {2500, 2500}},             // empty map: every fan the preset's speed
        {false, {{0, 3100}}, {2500, 2500}},   // shared control ignores the entries
        {true, {{0, 10000}, {1, 100}}, {6000, 1300}},  // each limited to its own safe range
        {true, {{0, kNaN}, {1, kInf}}, {1200, 1300}},  // not finite: the fan's safe minimum
        {true, {{0, 2500.5}}, {2501, 2500}},  // rounded half away from zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(computeTargets(mode, fans, {}, c.independent, c.manual, {}), c.expected);
    }
    EXPECT_EQ(computeTargets(PresetMode::constantRPM(10000), {makeFan(0, 1200, 6000)}, {}, false, {}, {}),
              std::vector<double>{6000});
}

TEST(PollTargets, FullBlastSendsSafeMaximaUnrounded) {
    const std::vector<FanSnapshot> fans = {makeFan(0, 1200, 5999.6), makeFan(1, 1200, kNaN)};
    EXPECT_EQ(computeTargets(PresetMode::fullBlast(), fans, {}, false, {}, {}), (std::vector<double>{5999.6, 6000}));
}

TEST(PollTargets, CurveReadsItsSensorThenCpuPeakThen55) {
    const std::vector<CurvePoint> points = {CurvePoint(Uuid::random(), 40, 0), CurvePoint(Uuid::random(), 80, 1)};
    const std::vector<TemperatureReading> readings = {makeReading("gpu_avg", 70), makeReading("cpu_peak", 60)};
    EXPECT_EQ(PollWorker::curveTemperature("gpu_avg", readings), 70);
    EXPECT_EQ(PollWorker::curveTemperature("ssd_temp", readings), 60);
    EXPECT_EQ(PollWorker::curveTemperature("ssd_temp", {makeReading("gpu_avg", 70)}), 55);
    EXPECT_EQ(PollWorker::curveTemperature("cpu_peak", {}), 55);

    // 55 °C on a 40...80 °C ramp over 1000...6000 RPM: 1000 + 0.375 × 5000.
    const auto targets = computeTargets(PresetMode::sensorCurve("missing", points), {makeFan(0, 1000, 6000)},
                                        {makeReading("gpu_avg", 99)}, false, {}, {});
    EXPECT_EQ(targets, std::vector<double>{2875});
}

TEST(PollTargets, CurveSmoothingAgainstPreviousTarget) {
    // Flat curves over 1000...6000 RPM give exactly these raw targets.
    struct Case {
        double raw;
        std::optional<double> previous;
        double expected;
    } cases[] = {
        {3050, 3000, 3000},  // under 80: ignored
        {3080, 3000, 3080},  // exactly 80 up: applies
        {3100, 3000, 3100},  // more than 80 up: at once
        {2960, 3000, 3000},  // 40 down: ignored
        {2700, 3000, 2700},  // 300 down: applies
        {2600, 3000, 2650},  // 400 down: 350 per poll
        {2600, std::nullopt, 2600},  // no previous target
    };
    const FanSnapshot fan = makeFan(0, 1000, 6000);
    for (const auto& c : cases) {
        std::map<int, double> previous;
        if (c.previous) previous[0] = *c.previous;
        const auto targets =
            computeTargets(flatCurve("cpu_peak", (c.raw - 1000) / 5000), {fan}, {}, false, {}, previous);
        EXPECT_EQ(targets, std::vector<double>{c.expected}) << "raw " << c.raw;
    }
}

TEST(PollTargets, ShouldApplyTargets) {
    // Fans under manual control, reading the targets last applied.
    const FanSnapshot manual0 = makeFan(0, 1200, 6000, FanMode::manual, 3000);
    const FanSnapshot manual1 = makeFan(1, 1200, 6000, FanMode::legacyForced, 3000);
    const FanSnapshot automatic1 = makeFan(1, 1200, 6000, FanMode::auto_, 3000);
    const std::map<int, double> previous = {{0, 3000}, {1, 3000}};
    EXPECT_FALSE(shouldApplyTargets({}, {}, previous));
    EXPECT_FALSE(shouldApplyTargets({3000.5, 2999.2}, {manual0, manual1}, previous));
    EXPECT_TRUE(shouldApplyTargets({3000, 3001}, {manual0, manual1}, previous));   // exactly 1 RPM
    EXPECT_TRUE(shouldApplyTargets({3000, 3000}, {manual0, automatic1}, previous)); // not under manual control
    EXPECT_TRUE(shouldApplyTargets({3000, 3000}, {manual0, manual1}, {}));
    EXPECT_TRUE(shouldApplyTargets({3000, 3000}, {manual0, manual1}, {{0, 3000}}));  // fan 1 has none

    // A fan under manual control is compared with the speed the daemon wrote
    // for its previous target: forced at another (the failsafe left it at
    // maximum, unseen), it is sent its target again.
    const struct {
        const char* name;
        double reads;
        double previous;
        bool apply;
    } reading[] = {
        {"left at maximum", 6000, 3000, true},
        {"1 RPM off", 3001, 3000, true},
        {"within 1 RPM", 3000.5, 3000, false},
        {"clamped to its maximum", 6000, 10000, false},
        {"clamped to its minimum", 1200, 500, false},
        {"rounded half away from zero", 2501, 2500.5, false},
    };
    for (const auto& c : reading) {
        SCOPED_TRACE(c.name);
        const FanSnapshot fan = makeFan(0, 1200, 6000, FanMode::manual, c.reads);
        EXPECT_EQ(shouldApplyTargets({c.previous}, {fan}, {{0, c.previous}}), c.apply);
    }
}

struct PollFixture : ::testing::Test {
    FakeHardware hardware;
    FakeDaemon daemon;
    PollWorker::Input input;

    void SetUp() override {
        hardware.setFans({makeFan(0, 1200, 6000, FanMode::auto_), makeFan(1, 1300, 6200, FanMode::auto_)});
        hardware.setReadings({makeReading("cpu_peak", 60)});
        input.activePreset = presetWith(PresetMode::constantRPM(3000));
    }
    PollWorker::PollResult run() { return PollWorker::run(input, hardware, daemon); }
};

TEST_F(PollFixture, UnreachableDaemonIsMonitorOnly) {
    daemon.setUnreachable(true);
    input.previousTargets = {{0, 2222}};
    const auto result = run();
    EXPECT_EQ(daemon.actions(), std::vector<HelperAction>{HelperAction::heartbeat});
    EXPECT_EQ(daemon.sent()[0].timeoutSeconds, 3);
    EXPECT_EQ(result.fans.size(), 2u);  // from the SMC
    EXPECT_EQ(result.sensors.size(), 1u);
    EXPECT_NE(result.daemonUnanswered, std::nullopt);
    EXPECT_FALSE(result.emergencyActive);
    EXPECT_EQ(result.targets, input.previousTargets);
    EXPECT_FALSE(result.errorMessage);
}

TEST_F(PollFixture, RefusedHeartbeatShowsTheDaemonRunningWithItsReasonButSendsNothing) {
    daemon.setResponder([](const HelperRequest&) {
        return HelperResponse(false, std::string("busy"), std::vector<FanSnapshot>{makeFan(7, 1000, 5000)}, true);
    });
    const auto result = run();
    EXPECT_EQ(daemon.actions(), std::vector<HelperAction>{HelperAction::heartbeat});
    ASSERT_EQ(result.fans.size(), 1u);
    EXPECT_EQ(result.fans[0].id, 7);
    EXPECT_EQ(result.daemonUnanswered, std::nullopt);
    EXPECT_TRUE(result.emergencyActive);
    EXPECT_EQ(result.errorMessage, "busy");
}

// The emergency flag alone claimed the fans at full speed: whether the
// failsafe holds them is read from the reply's fans, and the daemon's reason
// when it could not force them overrides them.
TEST(PollEmergencyHold, IsJudgedFromTheReplysFansAndReason) {
    const FanSnapshot held = makeFan(0, 1200, 5800, FanMode::manual, 5800);
    FanSnapshot nearly = makeFan(1, 1200, 5800, FanMode::manual, 5800);
    nearly.targetRPM = 0.85 * 5800;  // the daemon forces such a fan again
    const FanSnapshot locked = makeFan(1, 1200, 5800, FanMode::systemLocked, 1200);
    // Fans whose mode cannot be read, judged by their target and speed.
    const FanSnapshot unreadHeld = makeFan(1, 1200, 5800, FanMode::unknown, 5800);
    FanSnapshot unreadRamping = unreadHeld;
    unreadRamping.actualRPM = 0.85 * 5800;
    FanSnapshot unreadSlower = unreadHeld;
    unreadSlower.targetRPM = 0.85 * 5800;
    const std::string why = "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).";
    const std::string unreachable = "Unable to open AppleSMC IOKit service.";
    const std::string unread = "Fan 1 cannot be read: Failed to read SMC key 'F1Tg' (rc=-2, smc=0x86).";
    using Fans = std::optional<std::vector<FanSnapshot>>;
    struct Case {
        const char* name;
        std::optional<bool> emergency;
        std::optional<std::string> failure;
        Fans replyFans;
        std::vector<FanSnapshot> fans;
        bool fansHeld;
        std::optional<std::string> shownFailure;
        bool outOfReach;
        bool unreadable = false;
    } cases[] = {
        {"no emergency", false, std::nullopt, Fans({held, held}), {held, held}, false, std::nullopt, false},
        {"no flag", std::nullopt, why, Fans({locked}), {locked}, false, std::nullopt, false},
        {"every fan held", true, std::nullopt, Fans({held, held}), {held, held}, true, std::nullopt, false},
        {"every fan read here held", true, std::nullopt, std::nullopt, {held, held}, true, std::nullopt, false},
        {"a fan below the hold", true, std::nullopt, Fans({held, nearly}), {held, nearly}, false, std::nullopt, false},
        {"a fan in the system's control", true, std::nullopt, Fans({held, locked}), {held, locked}, false,
         std::nullopt, false},
        {"a fan of unread mode at full speed", true, std::nullopt, Fans({held, unreadHeld}), {held, unreadHeld}, true,
         std::nullopt, false},
        {"a fan of unread mode still ramping", true, std::nullopt, Fans({held, unreadRamping}),
         {held, unreadRamping}, false, std::nullopt, false},
        {"a fan of unread mode set slower", true, std::nullopt, Fans({held, unreadSlower}), {held, unreadSlower},
         false, std::nullopt, false},
        {"no fans known", true, std::nullopt, Fans(std::vector<FanSnapshot>{}), {}, false, std::nullopt, false},
        {"the daemon's reason", true, why, Fans({locked, locked}), {locked, locked}, false, why, false},
        {"a reason beside held fans", true, why, Fans({held, held}), {held, held}, false, why, false},
        // The daemon read no fans: it cannot reach them, whatever they do.
        {"a reason with no fans", true, unreachable, Fans(std::vector<FanSnapshot>{}), {}, false, unreachable, true},
        {"a reason and fans read here only", true, unreachable, std::nullopt, {held, held}, false, unreachable, true},
        // A fan the daemon cannot judge is not one it could not force.
        {"a fan that cannot be read", true, unread, Fans({held, unreadSlower}), {held, unreadSlower}, false, unread,
         false, true},
        {"a fan that cannot be read, no fans", true, unread, Fans(std::vector<FanSnapshot>{}), {}, false, unread, true,
         false},
        {"a reason naming a fan otherwise", true, "Fan 1 could not be read", Fans({locked}), {locked}, false,
         "Fan 1 could not be read", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperResponse reply(true, std::nullopt, c.replyFans, c.emergency, 92.0, c.failure);
        const PollWorker::EmergencyHold hold = PollWorker::emergencyHoldOf(reply, c.fans);
        EXPECT_EQ(hold.fansHeld, c.fansHeld);
        EXPECT_EQ(hold.failure, c.shownFailure);
        EXPECT_EQ(hold.fansOutOfReach, c.outOfReach);
        EXPECT_EQ(hold.fanUnreadable, c.unreadable);
    }
}

TEST_F(PollFixture, TheFailsafesReasonTravelsWithEveryEmergencyReply) {
    const std::string why = "Unable to open AppleSMC IOKit service.";
    // Answered, and refused (the daemon's SMC out of reach): both say why.
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        daemon.setResponder([&](const HelperRequest&) {
            return HelperResponse(ok, ok ? std::nullopt : std::optional<std::string>(why), std::nullopt, true, 92.0,
                                  why);
        });
        const auto result = run();
        EXPECT_TRUE(result.emergencyActive);
        EXPECT_FALSE(result.emergencyHold.fansHeld);
        EXPECT_EQ(result.emergencyHold.failure, why);
        EXPECT_EQ(daemon.count(HelperAction::setAllFans), 0);
    }
}

// Why a heartbeat or status request got no reply, by the daemon client's
// rule: a time-out is a busy daemon, a connection closed unanswered what the
// client found after it, and a connect that finds nobody an absent one.
TEST_F(PollFixture, AnUnansweredRequestSaysWhetherADaemonIsThere) {
    using Presence = HelperClientError::DaemonPresence;
    const struct {
        HelperClientError error;
        Presence presence;
    } cases[] = {
        {HelperClientError::replyTimedOut(3), Presence::busy},
        {HelperClientError::connectTimedOut(11, 3), Presence::busy},
        {HelperClientError::connectFailed(2), Presence::absent},
        {HelperClientError::readFailed(Presence::refused), Presence::refused},
        {HelperClientError::writeFailed(Presence::refused), Presence::refused},
        {HelperClientError::readFailed(Presence::absent), Presence::absent},
        {HelperClientError::readFailed(), Presence::busy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.what());
        daemon.setResponder([&](const HelperRequest&) -> std::optional<HelperResponse> { throw c.error; });
        const auto result = run();
        EXPECT_EQ(result.daemonUnanswered, c.presence);
        EXPECT_EQ(PollWorker::refresh(hardware, daemon).daemonUnanswered, c.presence);
    }
    daemon.setResponder({});
    EXPECT_EQ(run().daemonUnanswered, std::nullopt);
    EXPECT_EQ(PollWorker::refresh(hardware, daemon).daemonUnanswered, std::nullopt);
}

TEST_F(PollFixture, EmergencyOrNoFansSendsNoCommand) {
    input.previousTargets = {{0, 2500}};
    daemon.setEmergency(true);
    auto result = run();
    EXPECT_EQ(result.daemonUnanswered, std::nullopt);
    EXPECT_TRUE(result.emergencyActive);
    // The failsafe has the fans: none of our targets counts as applied.
    EXPECT_TRUE(result.targets.empty());
    EXPECT_EQ(daemon.count(HelperAction::setAllFans), 0);

    daemon.setEmergency(false);
    hardware.smc = false;  // no SMC and a reply without fans: nothing to drive
    result = run();
    EXPECT_TRUE(result.fans.empty());
    EXPECT_EQ(result.targets, input.previousTargets);
    EXPECT_EQ(daemon.count(HelperAction::setAllFans), 0);
}

// The failsafe forces every fan to its maximum and, when it lets go with the
// application still heartbeating, leaves them there for its next request:
// whatever the person's setting, that request follows the end at once,
// though nothing about the setting changed. So too when the failsafe's
// replies said ok false (its SMC out of reach, they carry no fans).
TEST_F(PollFixture, ThePersonsSettingGoesOutAsSoonAsTheFailsafeEnds) {
    const std::string unreachable = "Unable to open AppleSMC IOKit service.";
    const struct {
        const char* name;
        PresetMode mode;
        HelperAction sent;
        bool failsafeRepliesOk = true;
    } cases[] = {
        {"constant", PresetMode::constantRPM(2400), HelperAction::setAllFans},
        {"curve", flatCurve("cpu_peak", 0.25), HelperAction::setAllFans},
        {"automatic", PresetMode::automatic(), HelperAction::setAuto},
        {"constant, the daemon's SMC out of reach", PresetMode::constantRPM(2400), HelperAction::setAllFans, false},
    };
    const std::vector<FanSnapshot> atMaximum = {makeFan(0, 1200, 6000, FanMode::manual, 6000),
                                                makeFan(1, 1300, 6200, FanMode::manual, 6200)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.clear();
        input.activePreset = presetWith(c.mode);
        input.previousTargets = {};
        hardware.setFans({makeFan(0, 1200, 6000, FanMode::manual), makeFan(1, 1300, 6200, FanMode::manual)});
        auto result = run();
        // Applied as usual; then the failsafe takes the fans.
        input.previousTargets = result.targets;
        hardware.setFans(atMaximum);
        daemon.setEmergency(true);
        if (!c.failsafeRepliesOk) {
            daemon.setResponder([&](const HelperRequest& request) -> std::optional<HelperResponse> {
                if (request.action() != HelperAction::heartbeat) return std::nullopt;
                return HelperResponse(false, unreachable, std::nullopt, true, 92.0, unreachable);
            });
        }
        result = run();
        input.previousTargets = result.targets;
        const int before = daemon.count(c.sent);
        result = run();
        input.previousTargets = result.targets;
        EXPECT_EQ(daemon.count(c.sent), before);

        daemon.setResponder({});
        daemon.setEmergency(false);
        result = run();
        EXPECT_FALSE(result.emergencyActive);
        ASSERT_EQ(daemon.count(c.sent), before + 1);
        if (c.sent == HelperAction::setAllFans) {
            EXPECT_EQ(*daemon.sent().back().request.targets(),
                      computeTargets(c.mode, atMaximum, hardware.readAllSensors(), false, {}, {}));
        }
    }
}

TEST_F(PollFixture, TargetsGoOutOnlyWhenTheyNeedApplying) {
    const auto first = run();
    ASSERT_EQ(daemon.count(HelperAction::setAllFans), 1);
    const auto sent = daemon.sent().back();
    EXPECT_EQ(sent.timeoutSeconds, 8);  // long enough for the thermal unlock
    EXPECT_EQ(*sent.request.targets(), (std::vector<double>{3000, 3000}));
    EXPECT_FALSE(sent.request.fanIndex() || sent.request.rpm() || sent.request.failsafeTempC());
    EXPECT_EQ(first.targets, (std::map<int, double>{{0, 3000}, {1, 3000}}));

    // Both fans now manual at those targets: nothing to send, unless forced.
    hardware.setFans(
        {makeFan(0, 1200, 6000, FanMode::manual, 3000), makeFan(1, 1300, 6200, FanMode::manual, 3000)});
    input.previousTargets = first.targets;
    run();
    EXPECT_EQ(daemon.count(HelperAction::setAllFans), 1);
    input.forceApply = true;
    run();
    EXPECT_EQ(daemon.count(HelperAction::setAllFans), 2);
}

// A set the daemon refused (a fan that waits out the thermal unlock and then
// fails, handing every fan back to the system) is not sent again on every
// poll: it goes out when its targets change, when a poll is forced, a minute
// later, when the fans are no longer as the refusal left them: forced at
// another speed (a failsafe the application never saw came and went, leaving
// them at maximum), or when another daemon process answers (one started
// again, gone or not between two polls). Meanwhile it stands, unsent and
// unsaid again.
TEST_F(PollFixture, ARefusedSetIsHeldBackUntilItsTargetsOrTheFansChangeOrAMinutePasses) {
    using std::chrono::seconds;
    const std::string refusal = "Could not set fan 1: Timed out waiting for AppleSMC thermal unlock (Ftst).";
    daemon.setResponder([&](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans) return HelperResponse(false, refusal, hardware.readFans());
        return std::nullopt;
    });
    const std::chrono::system_clock::time_point start{std::chrono::hours(500000)};
    const struct {
        const char* name;
        double rpm;
        seconds later;
        bool forced;
        bool sent;
        bool leftAtMaximum = false;
        bool daemonGoneBetween = false;
        bool fan1LeftAtItsOldSpeed = false;
        bool daemonRestartedBetween = false;
    } cases[] = {
        {"the same targets at the next poll", 3000, seconds(2), false, false},
        {"the fans left forced at maximum meanwhile", 3000, seconds(2), false, true, true},
        {"the daemon gone and back", 3000, seconds(4), false, true, false, true},
        {"the daemon started again between two polls", 3000, seconds(2), false, true, false, false, false, true},
        // Fan 0 took its target, fan 1 stayed forced at its old speed: the
        // fans are as the refusal left them.
        {"a fan the refusal left at its old speed", 3000, seconds(2), false, false, false, false, true},
        {"the same targets 59 s on", 3000, seconds(59), false, false},
        {"the same targets a minute on", 3000, seconds(60), false, true},
        {"other targets", 3100, seconds(2), false, true},
        {"a forced poll", 3000, seconds(2), true, true},
        {"a clock set back", 3000, seconds(-10), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        daemon.clear();
        daemon.setProcessID(1000);
        if (c.fan1LeftAtItsOldSpeed)
            hardware.setFans(
                {makeFan(0, 1200, 6000, FanMode::manual, 3000), makeFan(1, 1300, 6200, FanMode::manual, 2000)});
        else
            hardware.setFans({makeFan(0, 1200, 6000, FanMode::auto_), makeFan(1, 1300, 6200, FanMode::auto_)});
        input = {};
        input.activePreset = presetWith(PresetMode::constantRPM(3000));
        input.now = start;
        const auto refused = run();
        ASSERT_EQ(daemon.count(HelperAction::setAllFans), 1);
        EXPECT_EQ(refused.errorMessage, refusal);
        ASSERT_TRUE(refused.refusedSet);
        EXPECT_EQ(refused.refusedSet->targets, (std::vector<double>{3000, 3000}));
        EXPECT_EQ(refused.refusedSet->at, start);
        EXPECT_EQ(refused.refusedSet->daemonProcessID, 1000);

        input.activePreset = presetWith(PresetMode::constantRPM(c.rpm));
        input.previousTargets = refused.targets;
        input.refusedSet = refused.refusedSet;
        if (c.daemonGoneBetween) {
            daemon.setUnreachable(true);
            input.now = start + seconds(2);
            const auto absent = run();
            EXPECT_EQ(absent.refusedSet, std::nullopt);
            input.refusedSet = absent.refusedSet;
            daemon.setUnreachable(false);
        }
        if (c.daemonRestartedBetween) daemon.setProcessID(2000);
        input.forceApply = c.forced;
        input.now = start + c.later;
        if (c.leftAtMaximum)
            hardware.setFans(
                {makeFan(0, 1200, 6000, FanMode::manual, 6000), makeFan(1, 1300, 6200, FanMode::manual, 6200)});
        const auto next = run();
        EXPECT_EQ(daemon.count(HelperAction::setAllFans), c.sent ? 2 : 1);
        if (c.sent) {
            EXPECT_EQ(next.errorMessage, refusal);
            ASSERT_TRUE(next.refusedSet);
            EXPECT_EQ(next.refusedSet->at, input.now);
            EXPECT_EQ(next.refusedSet->daemonProcessID, c.daemonRestartedBetween ? 2000 : 1000);
        } else {
            EXPECT_EQ(next.errorMessage, std::nullopt);
            EXPECT_EQ(next.refusedSet, refused.refusedSet);
        }
    }

    // Taken at last, the set stands no more; a refusal that comes with the
    // failsafe goes with it, never held back.
    daemon.setResponder({});
    input.now = start + std::chrono::hours(1);
    auto result = run();
    EXPECT_EQ(daemon.sent().back().request.action(), HelperAction::setAllFans);
    EXPECT_EQ(result.refusedSet, std::nullopt);
    EXPECT_EQ(result.errorMessage, std::nullopt);
    daemon.setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() != HelperAction::setAllFans) return std::nullopt;
        return HelperResponse(false, std::string("Thermal emergency protection active; forcing fans to maximum speed."),
                              std::nullopt, true);
    });
    result = run();
    EXPECT_TRUE(result.errorMessage);
    EXPECT_EQ(result.refusedSet, std::nullopt);
}

TEST_F(PollFixture, TargetsOfFansNotInTheListStay) {
    input.previousTargets = {{5, 4444}};
    const auto result = run();
    EXPECT_EQ(result.targets, (std::map<int, double>{{0, 3000}, {1, 3000}, {5, 4444}}));
}

TEST_F(PollFixture, AutomaticSendsSetAutoOnlyWhenForcedOrAFanIsManual) {
    input.activePreset = presetWith(PresetMode::automatic());
    input.previousTargets = {{0, 3000}};
    auto result = run();
    EXPECT_EQ(daemon.count(HelperAction::setAuto), 0);
    EXPECT_TRUE(result.targets.empty());

    input.forceApply = true;
    run();
    EXPECT_EQ(daemon.count(HelperAction::setAuto), 1);

    input.forceApply = false;
    hardware.setFans({makeFan(0, 1200, 6000, FanMode::auto_), makeFan(1, 1300, 6200, FanMode::legacyForced)});
    run();
    EXPECT_EQ(daemon.count(HelperAction::setAuto), 2);
}

TEST_F(PollFixture, CommandOutcomes) {
    // A refusal's message becomes the error; one without a message gives none.
    daemon.setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans) return HelperResponse(false, std::string("Emergency active"));
        return std::nullopt;
    });
    EXPECT_EQ(run().errorMessage, std::optional<std::string>("Emergency active"));
    daemon.setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans) return HelperResponse(false);
        return std::nullopt;
    });
    EXPECT_FALSE(run().errorMessage);

    // Success with fans: they replace the heartbeat's.
    daemon.setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans)
            return HelperResponse(true, std::nullopt, std::vector<FanSnapshot>{makeFan(9, 1000, 5000)});
        return std::nullopt;
    });
    auto result = run();
    ASSERT_EQ(result.fans.size(), 1u);
    EXPECT_EQ(result.fans[0].id, 9);
    EXPECT_EQ(result.targets.size(), 2u);  // computed from the fans the heartbeat gave

    // A command that fails to arrive is ignored; its targets are still recorded.
    daemon.setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans) throw HelperClientError::readFailed();
        return std::nullopt;
    });
    result = run();
    EXPECT_EQ(result.daemonUnanswered, std::nullopt);
    EXPECT_FALSE(result.errorMessage);
    EXPECT_EQ(result.targets, (std::map<int, double>{{0, 3000}, {1, 3000}}));
}

TEST_F(PollFixture, NonFiniteFanValuesGiveFiniteTargets) {
    // Fan limits that are not numbers fall back to the safe defaults, and a
    // speed that is not finite to the safe minimum.
    hardware.setFans({makeFan(0, kNaN, kInf, FanMode::auto_, kNaN)});
    input.independentFanControl = true;
    input.manualFanRPMs = {{0, kNaN}};
    const auto result = run();
    ASSERT_EQ(daemon.count(HelperAction::setAllFans), 1);
    EXPECT_EQ(*daemon.sent().back().request.targets(), std::vector<double>{1200});
    EXPECT_EQ(result.targets.at(0), 1200);
}

TEST_F(PollFixture, GateClosedStopsFanCommands) {
    PollWorker::CommandGate gate;
    gate.close();
    PollWorker::run(input, hardware, daemon, &gate);
    EXPECT_EQ(daemon.actions(), std::vector<HelperAction>{HelperAction::heartbeat});
}

TEST(PollRefresh, StatusThenFansAndReadings) {
    FakeHardware hardware;
    FakeDaemon daemon;
    hardware.setFans({makeFan(0, 1200, 6000)});
    hardware.setReadings({makeReading("cpu_peak", 50)});
    auto result = PollWorker::refresh(hardware, daemon);
    EXPECT_EQ(daemon.actions(), std::vector<HelperAction>{HelperAction::status});
    EXPECT_EQ(daemon.sent()[0].timeoutSeconds, 2);
    EXPECT_TRUE(result.reply && result.reply->ok());
    EXPECT_EQ(result.fans.size(), 1u);  // the reply had none: the SMC's
    EXPECT_EQ(result.sensors.size(), 1u);

    daemon.setFans(std::vector<FanSnapshot>{makeFan(3, 1000, 5000), makeFan(4, 1000, 5000)});
    EXPECT_EQ(PollWorker::refresh(hardware, daemon).fans.size(), 2u);
    // The failsafe as the reply tells it, worked out here as the poll does.
    daemon.setEmergency(true);
    daemon.setFans(std::vector<FanSnapshot>{makeFan(3, 1000, 5000, FanMode::manual, 5000)});
    result = PollWorker::refresh(hardware, daemon);
    EXPECT_TRUE(result.emergencyActive);
    EXPECT_TRUE(result.emergencyHold.fansHeld);
    daemon.setUnreachable(true);
    result = PollWorker::refresh(hardware, daemon);
    EXPECT_FALSE(result.reply);
    EXPECT_EQ(result.fans.size(), 1u);
    EXPECT_FALSE(result.emergencyActive);
}

}  // namespace
}  // namespace kelvane::test
