// The poll loop on AppState: pacing, the publish step, the caches, history
// revisions and file writes, emergency and refusal handling.
#include <fstream>

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "state/StateMessages.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

struct LoopFixture : ::testing::Test {
    StateRig rig;
    std::unique_ptr<AppState> state;

    void SetUp() override {
        rig.settings->setValue("kelvane.hasCompletedOnboarding.v1", true);
        rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::manual, 2400), makeFan(1, 1300, 6200, FanMode::manual, 2600)});
        rig.hardware->setReadings({makeReading("cpu_peak", 61.2), makeReading("gpu_avg", 50)});
        state = rig.make();
        rig.waitForStartupRefresh(*state);
        rig.daemon->clear();
    }

    // The gentle preset at a constant 3000 RPM, on the fans.
    void useConstantSpeed() {
        state->updateQuickConstantRPM(3000);
        EXPECT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
        rig.hardware->setFans(
            {makeFan(0, 1200, 6000, FanMode::manual, 3000), makeFan(1, 1300, 6200, FanMode::manual, 3000)});
        rig.daemon->clear();
    }
};

TEST_F(LoopFixture, TimerPollsEveryTwoSeconds) {
    auto another = rig.make({}, false);
    ASSERT_NE(another->pollTimer(), nullptr);
    EXPECT_TRUE(another->pollTimer()->isActive());
    EXPECT_EQ(another->pollTimer()->interval(), 2000);
    // A second start replaces the timer.
    QTimer* first = another->pollTimer();
    QPointer<QTimer> guard(first);
    another->startPolling();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(another->pollTimer()->isActive());
}

TEST_F(LoopFixture, OnePollInFlightAndOneForcedPollAfterIt) {
    useConstantSpeed();  // fans manual at their targets: only forced polls send
    rig.daemon->holdHeartbeats();
    state->pollTick(false);
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->heartbeatWaiting(); }));
    EXPECT_TRUE(state->isPollInFlight());
    state->pollTick(false);  // dropped
    state->pollTick(true);
    state->pollTick(true);
    state->pollTick(true);
    rig.daemon->releaseHeartbeats();
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::heartbeat) == 2 && !state->isPollInFlight(); }));
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(rig.daemon->count(HelperAction::heartbeat), 2);
    // The plain poll found nothing to send; the one forced poll re-sent the targets.
    EXPECT_EQ(rig.daemon->actions(),
              (std::vector<HelperAction>{HelperAction::heartbeat, HelperAction::heartbeat, HelperAction::setAllFans}));
}

TEST_F(LoopFixture, HiddenPanelsKeepPublishedTelemetryUntilShown) {
    const auto published = state->fans();
    ASSERT_EQ(published.size(), 2u);
    QSignalSpy fansSpy(state.get(), &AppState::fansChanged);
    QSignalSpy runningSpy(state.get(), &AppState::helperRunningChanged);
    rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::manual, 3333)});
    rig.hardware->setReadings({makeReading("cpu_peak", 70)});
    rig.poll(*state);
    EXPECT_EQ(state->fans(), published);
    EXPECT_EQ(state->latestFans().size(), 1u);
    EXPECT_EQ(state->latestSensors()[0].celsius, 70);
    EXPECT_EQ(fansSpy.count(), 0);
    EXPECT_EQ(runningSpy.count(), 0);  // the same value announces nothing
    EXPECT_EQ(state->latestPeakTempsBySensorID().at("cpu_peak"), 70);
    EXPECT_NE(state->peakTempsBySensorID().at("cpu_peak"), 70);

    state->setPopoverVisible(true);
    EXPECT_EQ(state->fans().size(), 1u);  // published at once
    EXPECT_EQ(fansSpy.count(), 1);
    EXPECT_EQ(state->peakTempsBySensorID().at("cpu_peak"), 70);
    // The showing's refresh lands before the hardware changes again.
    QSignalSpy refreshed(state.get(), &AppState::telemetryPublished);
    ASSERT_TRUE(waitUntil([&] { return refreshed.count() == 1; }));
    rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::manual, 4444)});
    rig.poll(*state);
    EXPECT_EQ(state->fans()[0].actualRPM, 4444);  // visible: every poll publishes
}

TEST_F(LoopFixture, DaemonStatusChangePublishesEvenWhenHidden) {
    rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::auto_, 1800)});
    rig.daemon->setUnreachable(true);
    rig.poll(*state);
    EXPECT_FALSE(state->helperRunning());
    EXPECT_EQ(state->fans().size(), 1u);
}

TEST_F(LoopFixture, PeaksKeepTheHighestFiniteReading) {
    rig.hardware->setReadings({makeReading("cpu_peak", 90), makeReading("gpu_avg", std::nan(""))});
    rig.poll(*state);
    rig.hardware->setReadings({makeReading("cpu_peak", 80), makeReading("gpu_avg", 55)});
    rig.poll(*state);
    EXPECT_EQ(state->latestPeakTempsBySensorID().at("cpu_peak"), 90);
    EXPECT_EQ(state->latestPeakTempsBySensorID().at("gpu_avg"), 55);
}

TEST_F(LoopFixture, EmergencyStopsCommandsAndShowsTheFlame) {
    useConstantSpeed();
    const auto targets = state->lastAppliedTargets();
    rig.daemon->setEmergency(true);
    state->pollTick(true);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight() && rig.daemon->count(HelperAction::heartbeat) == 1; }));
    EXPECT_TRUE(state->emergencyActive());
    EXPECT_TRUE(state->menuBarLabelState()->isEmergency());
    EXPECT_EQ(rig.daemon->count(HelperAction::setAllFans), 0);
    // The failsafe has the fans: none of the preset's targets counts as applied.
    EXPECT_TRUE(state->lastAppliedTargets().empty());
    rig.daemon->setEmergency(false);
    rig.poll(*state);
    EXPECT_FALSE(state->menuBarLabelState()->isEmergency());
    // Its end puts them back on the fans at once.
    ASSERT_EQ(rig.daemon->count(HelperAction::setAllFans), 1);
    EXPECT_EQ(state->lastAppliedTargets(), targets);
}

TEST_F(LoopFixture, RefusalTextStaysUntilAPollEndsCleanly) {
    useConstantSpeed();
    rig.daemon->setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans) return HelperResponse(false, std::string("Emergency active"));
        return std::nullopt;
    });
    rig.poll(*state, true);
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("The fan service reports: Emergency active")));
    rig.daemon->setResponder(nullptr);
    rig.poll(*state);
    EXPECT_FALSE(state->lastError());

    // A daemon gone takes its refusal with it: what holds then is said.
    rig.daemon->setResponder([](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::heartbeat) return HelperResponse(false, std::string("Unable to open AppleSMC IOKit service."));
        return std::nullopt;
    });
    rig.hardware->smc = false;
    rig.poll(*state);
    EXPECT_EQ(state->lastError(),
              OptionalText(QStringLiteral("The fan service reports: Unable to open AppleSMC IOKit service.")));
    rig.daemon->setResponder(nullptr);
    rig.daemon->setUnreachable(true);
    rig.poll(*state);
    EXPECT_EQ(state->lastError(), OptionalText(StateMessages::smcUnavailable(state->language())));
    rig.hardware->smc = true;
    rig.poll(*state);
    EXPECT_FALSE(state->lastError());
    rig.daemon->setUnreachable(false);

    // Without the daemon an error stays.
    state->setLastError(QStringLiteral("kept"));
    rig.daemon->setUnreachable(true);
    rig.poll(*state);
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("kept")));
    // With it too: an action's error is not the daemon's refusal, and only
    // the action tried again, or a dismissal, ends it.
    rig.daemon->setUnreachable(false);
    rig.poll(*state);
    EXPECT_TRUE(state->helperRunning());
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("kept")));
}

// A fan set refused because a fan key takes no writes (the SMC's 0x86), no
// fan set after all, means the fans stay with the system on this Mac: that
// comes first, the daemon's words after it. Never for a fan that took its
// target or cannot be read, nor for fans that would not return.
TEST(RefusalWords, AFanKeyThatTakesNoWritesIsSaidAsAMacThatKeepsItsFans) {
    const QString locked = QStringLiteral("The fans cannot be set by hand on this Mac: they stay under the system's "
                                          "control. The fan service reports: ");
    const QString lockedZh = QStringLiteral("这台 Mac 的风扇无法手动设定，会一直由系统控制。本地风扇服务报告：");
    const struct {
        const char* reason;
        bool isLocked;
    } cases[] = {
        {"Could not set fan 0: Failed to write SMC key 'F0md' (rc=-2, smc=0x86).", true},
        {"Could not set fan 0: Failed to write SMC key 'FS! ' (rc=-2, smc=0x86). No fan took the new target; every "
         "fan is under the system's control.",
         true},
        // A later fan's key refused: the fans before it took their writes,
        // even where the unlock's time-out handed them back.
        {"Could not set fan 1: Failed to write SMC key 'F1md' (rc=-2, smc=0x86). No fan took the new target; every "
         "fan is under the system's control.",
         false},
        // A fan that took its target, or one that cannot be read, is not the system's.
        {"Could not set fan 2: Failed to write SMC key 'FS! ' (rc=-2, smc=0x86). Fan 0 took the new target.", false},
        {"Could not set fan 1: Failed to write SMC key 'F1md' (rc=-2, smc=0x86). Fans 0, 2 took their new targets.",
         false},
        {"Could not set fan 1: Failed to write SMC key 'F1md' (rc=-2, smc=0x86). Fan 0 cannot be read.", false},
        // Fans that would not return to automatic are no system's either.
        {"Automatic fan control not restored for fan 0: Failed to write SMC key 'F0md' (rc=-2, smc=0x86).", false},
        {"Could not set fan 0: Failed to write SMC key 'F0md' (rc=-2, smc=0x85).", false},
        {"Failed to read SMC key 'F0md' (rc=-2, smc=0x86).", false},
        {"Unable to open AppleSMC IOKit service.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString reason = QString::fromUtf8(c.reason);
        const BilingualText words = StateMessages::daemonReported(reason);
        EXPECT_EQ(words.in(AppLanguage::en),
                  (c.isLocked ? locked : QStringLiteral("The fan service reports: ")) + reason);
        EXPECT_EQ(words.in(AppLanguage::zhHans), (c.isLocked ? lockedZh : QStringLiteral("本地风扇服务报告：")) + reason);
    }
}

// A preset whose targets the daemon refused is chosen but not applied, for
// as long as the refusal stands; another preset chosen is not taken for
// refused before its own set is, and automatic never is.
TEST_F(LoopFixture, ARefusedPresetIsChosenButNotAppliedWhileTheRefusalStands) {
    const std::string reason = "Could not set fan 0: Failed to write SMC key 'F0md' (rc=-2, smc=0x86).";
    rig.daemon->setResponder([reason](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() == HelperAction::setAllFans) return HelperResponse(false, reason);
        return std::nullopt;
    });
    QSignalSpy refusal(state.get(), &AppState::activePresetRefusedChanged);
    state->selectPreset(FanPreset::defaultFullBlastID(), true);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultFullBlastID());
    EXPECT_TRUE(state->activePresetRefused());
    EXPECT_EQ(refusal.count(), 1);
    EXPECT_EQ(state->lastErrorMessage(), StateMessages::daemonReported(QString::fromStdString(reason)));
    // Held back, the refusal still stands through the next polls.
    rig.poll(*state);
    EXPECT_TRUE(state->activePresetRefused());

    // Another preset: not refused until its own set is.
    rig.daemon->holdHeartbeats();
    state->selectPreset(FanPreset::defaultCoolCurveID(), true);
    EXPECT_FALSE(state->activePresetRefused());
    rig.daemon->releaseHeartbeats();
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_TRUE(state->activePresetRefused());
    state->selectPreset(FanPreset::defaultAutoID(), true);
    EXPECT_FALSE(state->activePresetRefused());
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_FALSE(state->activePresetRefused());

    // Taken: applied.
    rig.daemon->setResponder(nullptr);
    state->selectPreset(FanPreset::defaultFullBlastID(), true);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_FALSE(state->activePresetRefused());
    EXPECT_FALSE(state->lastError());
}

// A refusal is the word of the daemon process that gave it: a daemon
// started again between two polls gets the held-back set at the next one,
// and the old daemon's words go once it takes it.
TEST_F(LoopFixture, ARefusedSetGoesAtOnceToADaemonStartedAgain) {
    useConstantSpeed();
    const std::string why = "Could not set fan 1: Timed out waiting for AppleSMC thermal unlock (Ftst).";
    const OptionalText refusal(QStringLiteral("The fan service reports: ") + QString::fromStdString(why));
    rig.daemon->setResponder([&](const HelperRequest& r) -> std::optional<HelperResponse> {
        if (r.action() != HelperAction::setAllFans) return std::nullopt;
        return HelperResponse(false, why);
    });
    // The refusal handed every fan back to the system.
    rig.hardware->setFans(
        {makeFan(0, 1200, 6000, FanMode::systemLocked), makeFan(1, 1300, 6200, FanMode::systemLocked)});
    rig.poll(*state, true);
    ASSERT_EQ(rig.daemon->count(HelperAction::setAllFans), 1);
    EXPECT_EQ(state->lastError(), refusal);
    rig.poll(*state);
    EXPECT_EQ(rig.daemon->count(HelperAction::setAllFans), 1) << "held back from the same daemon";
    EXPECT_EQ(state->lastError(), refusal);

    rig.daemon->setProcessID(2000);
    rig.daemon->setResponder(nullptr);
    rig.poll(*state);
    EXPECT_EQ(rig.daemon->count(HelperAction::setAllFans), 2);
    EXPECT_FALSE(state->lastError());
}

TEST_F(LoopFixture, HistoryRevisionFollowsVisibility) {
    // Hidden: samples are recorded, the revision waits for the next showing,
    // which also bumps a revision that is still 0.
    EXPECT_EQ(state->historyRevision(), 0u);
    rig.clock->advance(61);
    rig.poll(*state);
    EXPECT_EQ(state->historyRevision(), 0u);
    QSignalSpy revisions(state.get(), &AppState::historyRevisionChanged);
    rig.showPopover(*state);
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_EQ(state->historyRevision(), 1u);  // the refresh's sample: same minute, within 10 s

    // Visible: a sample that opens a minute bumps at once; one held back
    // within 10 s is passed on by the next poll's publish step.
    rig.clock->advance(60);
    rig.poll(*state);
    EXPECT_EQ(state->historyRevision(), 3u);
    rig.clock->advance(2);
    rig.poll(*state);
    EXPECT_EQ(state->historyRevision(), 3u);  // held back: within 10 s
    rig.clock->advance(2);
    rig.poll(*state);
    EXPECT_EQ(state->historyRevision(), 4u);  // passed on by the next publish step

    // Hidden again: nothing until the next showing, which bumps once.
    state->setPopoverVisible(false);
    rig.clock->advance(60);
    rig.poll(*state);
    rig.clock->advance(60);
    rig.poll(*state);
    EXPECT_EQ(state->historyRevision(), 4u);
    state->setPopoverVisible(true);
    EXPECT_EQ(state->historyRevision(), 5u);
}

TEST(HistoryRevision, FirstHeldSampleOfAnOpenPanelIsPublishedAtAnyDate) {
    // No readings: the sample opens no minute, so only the time since the last
    // publication (none yet: the distant past) lets it through, in 2027 and in 2100.
    for (const std::int64_t secondsSince1970 : {std::int64_t{1'800'000'000}, std::int64_t{4'102'444'800}}) {
        SCOPED_TRACE(secondsSince1970);
        StateRig rig;
        rig.clock->advance(secondsSince1970 - rig.clock->now().time_since_epoch() / std::chrono::seconds(1));
        auto state = rig.makeSnapshot();
        QObject tourWindow;
        state->setOnboardingWindow(&tourWindow);
        state->refreshHardwareOnce();
        ASSERT_TRUE(waitUntil([&] { return state->hasPublishedInitialTelemetry(); }));
        EXPECT_EQ(state->historyRevision(), 1u);
    }
}

TEST_F(LoopFixture, HistoryFileIsWrittenAtMostEveryFiveMinutes) {
    const auto file = rig.applicationSupport / "Kelvane" / "thermal-history-v1.json";
    // The start-up refresh recorded the first sample and wrote the file.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }));
    const std::string first = readFile(file);
    rig.clock->advance(120);
    rig.hardware->setReadings({makeReading("cpu_peak", 75)});
    rig.poll(*state);
    rig.clock->advance(120);
    rig.poll(*state);
    spinFor(std::chrono::milliseconds(300));
    EXPECT_EQ(readFile(file), first);
    rig.clock->advance(61);
    rig.poll(*state);
    EXPECT_TRUE(waitUntil([&] { return readFile(file) != first; }));
}

}  // namespace
}  // namespace kelvane::test
