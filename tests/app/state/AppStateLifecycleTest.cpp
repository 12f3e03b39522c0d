// Start-up, snapshot mode, the tour check, visibility, termination, wake,
// the derived values and the menu-bar label.
#include <limits>

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/KelvTheme.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

// The first-run check runs 0.65 s after start: a tour that should open is
// waited for generously; one that should not is given this long to appear.
const auto kNoTourWait = std::chrono::milliseconds(1200);

TEST(Startup, RefreshesOnceThenPollsOnItsTimerAndChecksTheTour) {
    StateRig rig;
    rig.hardware->setFans({makeFan(0, 1200, 6000)});
    rig.hardware->setReadings({makeReading("cpu_peak", 55)});
    // Passing false leaves the poll timer running, so the heartbeat awaited below comes from a
    // timer tick. Nothing here marks onboarding as completed, so the tour is due.
    auto state = rig.make({}, false);
    // The spy is attached after construction and still catches the tour, because the tour check
    // fires on a delay rather than inside the constructor.
    QSignalSpy tour(state.get(), &AppState::onboardingPresented);
    // Nothing is pushed at start: the first request is the refresh's status
    // (a timer poll may follow it on a slow machine).
    ASSERT_TRUE(waitUntil([&] { return state->hasPublishedInitialTelemetry(); }));
    // The emptiness check comes first because calling front() on an empty vector is undefined
    // behaviour.
    ASSERT_FALSE(rig.daemon->actions().empty());
    EXPECT_EQ(rig.daemon->actions().front(), HelperAction::status);
    // Exactly one status request is sent, and it belongs to the start-up refresh. The count
    // therefore also shows that timer polls do not send status.
    EXPECT_EQ(rig.daemon->count(HelperAction::status), 1);
    EXPECT_TRUE(state->helperRunning());
    EXPECT_EQ(state->fans().size(), 1u);
    EXPECT_EQ(state->manualFanRPMs().at(0), 2400);  // seeded from the quick speed
    // The label is published at start-up even though no panel has been shown yet.
    EXPECT_EQ(state->menuBarLabelState()->text(), QStringLiteral("55°"));
    // First start: the tour opens at its first step about 0.65 s in.
    ASSERT_TRUE(waitUntil([&] { return tour.count() == 1; }));
    // The signal's first argument carries the step, which is read back through QVariant.
    EXPECT_EQ(tour[0][0].value<OnboardingStep>(), OnboardingStep::menuBarLocator);
    // A heartbeat arriving proves the timer is polling.
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::heartbeat) >= 1; }));
    // No limit was ever chosen, so no failsafe temperature is pushed to the daemon.
    EXPECT_EQ(rig.daemon->count(HelperAction::setFailsafeTemp), 0);
}

// A separate store writes the history file before AppState exists, so only loading at start-up can
// bring these samples in.
TEST(Startup, LoadsTheHistoryFileAfterTheSettings) {
    StateRig rig;
    {
        ThermalHistoryStore writer(rig.applicationSupport / "Kelvane", [&] { return rig.clock->now(); });
        // The samples are dated three and two minutes before the rig clock, so they fall in
        // minutes that are already finished.
        writer.record({makeReading("cpu_peak", 50)}, {}, rig.clock->now() - std::chrono::minutes(3));
        writer.record({makeReading("cpu_peak", 50)}, {}, rig.clock->now() - std::chrono::minutes(2));
        // The write is synchronous so the file is on disk before the writer goes out of scope and
        // the state starts.
        writer.persistImmediatelySync();
    }
    auto state = rig.make();
    // The check asks for at least one bucket, which leaves room for the start-up refresh's own
    // sample on top of the file's.
    EXPECT_GE(state->historyStore().minuteBucketCount(), 1);
    EXPECT_EQ(state->historyStore().persistenceURL(),
              std::optional<std::filesystem::path>(rig.applicationSupport / "Kelvane" / "thermal-history-v1.json"));
}

// The application reads the file once its icon shows: until then the views
// have no history, and a sample that comes first waits for the file, which
// never replaces it.
TEST(Startup, AHistoryFileLeftForLaterIsReadBeforeTheFirstSample) {
    StateRig rig;
    {
        ThermalHistoryStore writer(rig.applicationSupport / "Kelvane", [&] { return rig.clock->now(); });
        writer.record({makeReading("cpu_peak", 50)}, {}, rig.clock->now() - std::chrono::minutes(3));
        writer.persistImmediatelySync();
    }
    rig.hardware->setReadings({makeReading("cpu_peak", 60)});
    AppStateServices services = rig.services();
    // With loading at start off, the file is read only on the first showing.
    services.loadHistoryAtStart = false;
    auto state = std::make_unique<AppState>(std::move(services));
    // With the timer stopped, only the explicit polls add samples, which keeps the bucket counts
    // exact.
    state->pollTimer()->stop();
    // Before any showing, the store holds neither the file's samples nor a refresh sample.
    EXPECT_FALSE(state->historyFileLoaded());
    EXPECT_EQ(state->historyStore().minuteBucketCount(), 0);

    // The showing triggers the file read and a refresh. The refresh's sample must still land after
    // the file's minute.
    state->setPopoverVisible(true);
    rig.waitForStartupRefresh(*state);
    rig.poll(*state);
    EXPECT_TRUE(state->historyFileLoaded());
    const auto minutes = state->historyStore().minuteBucketsSnapshot();
    // Buckets are in time order. The file's minute averages 50, and the current minute averages
    // 60, because the refresh and the poll both sampled 60 at the same clock time.
    ASSERT_EQ(minutes.size(), 2u);
    EXPECT_DOUBLE_EQ(minutes[0].primaryAvg(), 50);
    EXPECT_DOUBLE_EQ(minutes[1].primaryAvg(), 60);

    // Asked for later, it is not read again over the newer samples.
    QSignalSpy redrawn(state.get(), &AppState::historyRevisionChanged);
    // The second load changes nothing: the bucket count stays at 2 and no redraw is signalled.
    state->loadHistoryFile();
    EXPECT_EQ(state->historyStore().minuteBucketCount(), 2);
    EXPECT_EQ(redrawn.count(), 0);
}

TEST(Startup, AHistoryFileReadLaterRedrawsAnOpenPanel) {
    StateRig rig;
    {
        ThermalHistoryStore writer(rig.applicationSupport / "Kelvane", [&] { return rig.clock->now(); });
        writer.record({makeReading("cpu_peak", 50)}, {}, rig.clock->now() - std::chrono::minutes(3));
        writer.persistImmediatelySync();
    }
    AppStateServices services = rig.services();
    services.loadHistoryAtStart = false;
    auto state = std::make_unique<AppState>(std::move(services));
    state->pollTimer()->stop();
    // The panel is visible before the file is read, so the later load must bump the history
    // revision for that open panel.
    state->setPopoverVisible(true);
    QSignalSpy redrawn(state.get(), &AppState::historyRevisionChanged);
    ASSERT_FALSE(state->historyFileLoaded()) << "the showing's refresh is still on its way";
    // The explicit load brings in the file's single bucket and emits exactly one revision change.
    state->loadHistoryFile();
    EXPECT_EQ(state->historyStore().minuteBucketCount(), 1);
    EXPECT_EQ(redrawn.count(), 1);
    // The wait lets the showing's refresh finish before the rig is torn down.
    rig.waitForStartupRefresh(*state);
}

// Read from the rows: preview reopens the tour even after completion, a step flag counts only
// alongside preview, and the snapshot flag suppresses the tour even on a first run.
TEST(Startup, TourCheckFollowsPreviewOptions) {
    struct Case {
        QStringList args;
        bool completed;
        std::optional<OnboardingStep> expected;
    } cases[] = {
        {{}, true, std::nullopt},
        {{"--preview-onboarding"}, true, OnboardingStep::menuBarLocator},
        {{"--preview-onboarding", "--step3"}, true, OnboardingStep::coolingModes},
        {{"--preview-onboarding", "--step4", "--step2"}, false, OnboardingStep::helperService},
        {{"--step3"}, false, OnboardingStep::menuBarLocator},
        {{"--preview-onboarding", "--step3", "--snapshot-dir"}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Each row gets a fresh rig so that settings and spies do not carry over between rows.
        StateRig rig;
        rig.settings->setValue(K::hasCompletedOnboarding, c.completed);
        auto state = rig.make(c.args);
        QSignalSpy tour(state.get(), &AppState::onboardingPresented);
        if (c.expected) {
            ASSERT_TRUE(waitUntil([&] { return tour.count() == 1; }));
            EXPECT_EQ(tour[0][0].value<OnboardingStep>(), *c.expected);
            EXPECT_EQ(state->onboardingStep(), *c.expected);
        } else {
            // The absence of a tour can only be shown by waiting past the check's delay.
            spinFor(kNoTourWait);
            EXPECT_EQ(tour.count(), 0);
        }
    }
}

TEST(Startup, SnapshotModeTouchesNeitherDiskNorDaemon) {
    StateRig rig;
    // A non-automatic preset would otherwise send setAuto at quit.
    rig.settings->setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultFullBlastID().text()));
    // The state is built in snapshot mode. The checks below show it has no poll timer, no history
    // file and no daemon traffic.
    auto state = rig.makeSnapshot();
    QSignalSpy tour(state.get(), &AppState::onboardingPresented);
    // Because snapshot mode skips the exit restore, the full-blast preset still sends no setAuto.
    EXPECT_TRUE(state->skipRestoreOnExit());
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultFullBlastID());
    EXPECT_EQ(state->pollTimer(), nullptr);
    EXPECT_FALSE(state->historyStore().persistenceURL());
    // Each of these calls would normally persist a setting, refresh, schedule a forced poll or
    // send setAuto. Here all of them must stay silent.
    state->setTheme(KelvTheme::mint);
    state->setPopoverVisible(true);
    state->setManagerWindowVisible(true);
    state->handleSystemWake();
    spinFor(kNoTourWait);  // past the wake's 0.5 s and the first-run check's 0.65 s
    state->restoreAutoOnExit();
    EXPECT_EQ(tour.count(), 0);
    EXPECT_TRUE(rig.daemon->sent().empty());
    EXPECT_FALSE(std::filesystem::exists(rig.applicationSupport));
    // The only settings key left is the one the test wrote itself, so the theme change was never
    // saved.
    EXPECT_EQ(rig.settings->allKeys(), QStringList{K::activePresetID});
}

TEST(Startup, RunsWithoutAnSMCFromDaemonReplies) {
    StateRig rig;
    rig.hardware->smc = false;
    rig.hardware->setFans({makeFan(0, 1200, 6000)});
    // The local SMC is absent, so the fan list comes from the daemon's reply. Its two fans, ids 4
    // and 5, replace the hardware's single fan.
    rig.daemon->setFans(std::vector<FanSnapshot>{makeFan(4, 1000, 5000), makeFan(5, 1000, 5000)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    ASSERT_EQ(state->fans().size(), 2u);
    EXPECT_EQ(state->fans()[0].id, 4);
}

TEST(Visibility, OnlyTheFirstShowingRefreshes) {
    StateRig rig;
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    // Each change from hidden to visible sends one status request. Showing again while already
    // visible sends nothing.
    auto statusCount = [&] { return rig.daemon->count(HelperAction::status); };
    EXPECT_EQ(statusCount(), 1);
    state->setPopoverVisible(true);
    ASSERT_TRUE(waitUntil([&] { return statusCount() == 2; }));
    state->setPopoverVisible(true);  // already visible
    // The 100 ms spin gives a stray refresh time to appear before the count is checked.
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(statusCount(), 2);
    state->setPopoverVisible(false);
    state->setPopoverVisible(true);
    ASSERT_TRUE(waitUntil([&] { return statusCount() == 3; }));
    // The manager window counts on its own: showing it while the popover is open still refreshes.
    state->setManagerWindowVisible(true);
    ASSERT_TRUE(waitUntil([&] { return statusCount() == 4; }));
    EXPECT_TRUE(state->isManagerWindowVisible());
}

TEST(Termination, RestoresOnceFlushingHistoryThenSendingSetAuto) {
    StateRig rig;
    rig.hardware->setReadings({makeReading("cpu_peak", 55)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    // A constant speed makes the preset non-automatic, which is what makes the exit send setAuto.
    state->updateQuickConstantRPM(3000);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    rig.daemon->clear();
    const auto file = rig.applicationSupport / "Kelvane" / "thermal-history-v1.json";
    // The test waits for the first write, gives it 50 ms to settle, and then deletes the file so
    // that only the exit flush can recreate it.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(file); }));
    spinFor(std::chrono::milliseconds(50));
    std::filesystem::remove(file);
    // Thirty seconds falls inside the 300-second interval, so the poll records a sample but writes
    // no file.
    rig.clock->advance(30);
    rig.poll(*state);  // a change the 300-second rule leaves unwritten
    rig.daemon->clear();

    // The exit path writes the pending history before returning, then sends a single setAuto with
    // a one-second timeout.
    state->restoreAutoOnExit();
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(rig.daemon->actions(), std::vector<HelperAction>{HelperAction::setAuto});
    EXPECT_EQ(rig.daemon->sent()[0].timeoutSeconds, 1);
    std::filesystem::remove(file);
    // A second restore is a no-op: no second setAuto is sent and no file is written again.
    state->restoreAutoOnExit();
    EXPECT_EQ(rig.daemon->actions().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(Termination, SendsOnlyWhenTheDaemonRanOrAPresetIsActive) {
    {
        StateRig rig;
        // The daemon is unreachable from the start, so the state never sees it running.
        rig.daemon->setUnreachable(true);
        auto state = rig.make();
        rig.waitForStartupRefresh(*state);
        rig.daemon->clear();
        state->restoreAutoOnExit();  // automatic and no daemon: nothing
        EXPECT_TRUE(rig.daemon->sent().empty());
    }
    {
        StateRig rig;
        rig.daemon->setUnreachable(true);
        rig.settings->setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultFullBlastID().text()));
        auto state = rig.make();
        rig.waitForStartupRefresh(*state);
        rig.daemon->clear();
        state->restoreAutoOnExit();  // refused, and nothing changes
        EXPECT_EQ(rig.daemon->actions(), std::vector<HelperAction>{HelperAction::setAuto});
        // Even though the request fails at exit, helperRunning does not change and no error is
        // set.
        EXPECT_FALSE(state->helperRunning());
        EXPECT_FALSE(state->lastError());
    }
}

TEST(Termination, NoFanCommandFollowsTheFinalSetAuto) {
    StateRig rig;
    rig.hardware->setFans({makeFan(0, 1200, 6000)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    state->updateQuickConstantRPM(3000);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    rig.daemon->clear();
    // A forced poll is on its way to the daemon when the application quits.
    rig.daemon->holdHeartbeats();
    // This forced poll's heartbeat is held while the application quits. Once released, the poll
    // finishes without a setAllFans, so setAuto stays the last command.
    state->pollTick(true);
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->heartbeatWaiting(); }));
    state->restoreAutoOnExit();
    rig.daemon->releaseHeartbeats();
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_EQ(rig.daemon->actions(), (std::vector<HelperAction>{HelperAction::heartbeat, HelperAction::setAuto}));
}

TEST(Wake, ClearsTargetsAndForcesOnePollHalfASecondLater) {
    StateRig rig;
    // The wake clears the applied targets, so the delayed forced poll re-sends setAllFans even
    // though nothing else changed.
    rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::manual)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    state->updateQuickConstantRPM(3000);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    ASSERT_FALSE(state->lastAppliedTargets().empty());
    rig.daemon->clear();
    // The timestamp is taken before the call, so the measured delay covers the whole wake
    // handling.
    const auto wokeAt = std::chrono::steady_clock::now();
    state->handleSystemWake();
    ASSERT_TRUE(waitUntil([&] { return !rig.daemon->sent().empty(); }));
    // Timers never fire early, so this holds however slow the machine is.
    EXPECT_GE(std::chrono::steady_clock::now() - wokeAt, std::chrono::milliseconds(500));
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::setAllFans) == 1; }));
    // The single heartbeat shows the wake causes one forced poll only.
    EXPECT_EQ(rig.daemon->count(HelperAction::heartbeat), 1);
}

TEST(Derived, ReadingsAndFanRanges) {
    StateRig rig;
    auto state = rig.makeSnapshot();
    // With no fans, the safe range falls back to 1350 to 6250, the same values the no-fans row
    // below expects.
    EXPECT_EQ(state->safeMinAllowedRPM(), 1350);
    EXPECT_EQ(state->safeMaxAllowedRPM(), 6250);
    // The average over no fans is 0, not a division by zero.
    EXPECT_EQ(state->averageActualRPM(), 0);
    EXPECT_FALSE(state->primaryTemperature());
    EXPECT_EQ(state->activePreset().id, FanPreset::defaultAutoID());
    // Even an empty preset list still resolves to the built-in automatic preset.
    state->setPresets({});
    EXPECT_EQ(state->activePreset().id, FanPreset::defaultAutoID());  // the built-in automatic preset

    state->setFans({makeFan(0, 1350, 6000, FanMode::auto_, 2000), makeFan(1, 1500, 6250, FanMode::auto_, 3000)});
    // The actual speeds 2000 and 3000 average to 2500.
    EXPECT_EQ(state->averageActualRPM(), 2500);
}

TEST(Derived, SafeSpeedRangeSpansTheFansOwnSafeRanges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        FanList fans;
        double lower, upper;
    };
    // Tracing the rows: a fan at 3000 over 2500 gets maximum max(3000+1000, 6000) = 6000, and a
    // fan at 5800 over 5800 gets 6800. A fan with non-finite or negative limits takes 1200 to
    // 6000. In the last row that fallback spans the narrower fan's 2000 to 3000.
    const Row rows[] = {
        {"no fans", {}, 1350, 6250},
        {"lowest minimum, highest maximum", {makeFan(0, 1000, 5000), makeFan(1, 1500, 7000)}, 1000, 7000},
        {"one narrow fan", {makeFan(0, 2000, 4000)}, 2000, 4000},
        // The fan's own fallbacks: its maximum at least 1000 above its minimum, 6000 at least.
        {"maximum below the minimum", {makeFan(0, 3000, 2500)}, 3000, 6000},
        {"maximum at the minimum", {makeFan(0, 5800, 5800)}, 5800, 6800},
        {"limits that are no numbers", {makeFan(0, nan, inf)}, 1200, 6000},
        {"a negative minimum", {makeFan(0, -10, -inf), makeFan(1, 2000, 3000)}, 1200, 6000},
    };
    StateRig rig;
    auto state = rig.makeSnapshot();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one state, and setFans replaces the whole list, so the results do not
        // depend on row order.
        state->setFans(row.fans);
        EXPECT_EQ(state->safeMinAllowedRPM(), row.lower);
        EXPECT_EQ(state->safeMaxAllowedRPM(), row.upper);
    }
}

TEST(Derived, AppVersionAndAccent) {
    // Surrounding whitespace is trimmed. A blank string, a non-string value and a null variant all
    // fall back to the same default.
    EXPECT_EQ(AppState::appVersion(QVariant(QStringLiteral(" 2.0.1\n"))), QStringLiteral("2.0.1"));
    EXPECT_EQ(AppState::appVersion(QVariant(QStringLiteral(" \n "))), QStringLiteral("1.1.0"));
    EXPECT_EQ(AppState::appVersion(QVariant(7)), QStringLiteral("1.1.0"));
    EXPECT_EQ(AppState::appVersion(QVariant()), QStringLiteral("1.1.0"));
    EXPECT_EQ(AppState::currentReleaseDate(), QStringLiteral("2026-12-11"));

    StateRig rig;
    auto state = rig.makeSnapshot();
    // A five-digit hex value is rejected, so the custom theme falls back to the rose accent.
    state->setCustomAccentHex(QStringLiteral("#12345"));
    state->setTheme(KelvTheme::custom);
    EXPECT_EQ(state->accentColor(), roseAccent());
    state->setCustomAccentHex(QStringLiteral("#102030"));
    // A valid six-digit value gives its three bytes as red, green and blue.
    EXPECT_EQ(state->accentColor(), QColor(0x10, 0x20, 0x30));
    state->setTheme(KelvTheme::mint);
    EXPECT_EQ(state->accentColor(), KelvTheme(KelvTheme::mint).accent());
    // The palette's accent always follows accentColor.
    EXPECT_EQ(state->palette().accent, state->accentColor());
}

TEST(Enumerations, RawValues) {
    EXPECT_EQ(onboardingStepFromRaw(2), OnboardingStep::coolingModes);
    EXPECT_EQ(onboardingStepFromRaw(0), OnboardingStep::menuBarLocator);
    // The values 4 and -1 lie outside the step range and map to no step.
    EXPECT_FALSE(onboardingStepFromRaw(4));
    EXPECT_FALSE(onboardingStepFromRaw(-1));
    // The steps in order, each from its own raw value.
    for (std::size_t i = 0; i < allOnboardingSteps.size(); ++i) {
        EXPECT_EQ(rawValue(allOnboardingSteps[i]), static_cast<int>(i));
        EXPECT_EQ(onboardingStepFromRaw(static_cast<long long>(i)), allOnboardingSteps[i]);
    }
    EXPECT_EQ(AppState::settingsTabFromRaw("sensors"), AppState::SettingsTab::sensors);
    // Tab names are matched case-sensitively.
    EXPECT_FALSE(AppState::settingsTabFromRaw("Sensors"));
    EXPECT_EQ(AppState::rawValue(AppState::SettingsTab::settings), "settings");
}

struct LabelCase {
    MenuBarStyle style;
    std::vector<TemperatureReading> readings;
    std::vector<FanSnapshot> fans;
    QString expected;
    // smc defaults to true, so only the rows that test a missing SMC set it.
    bool smc = true;
};

TEST(MenuBarLabel, TextByStyle) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Rounding goes half away from zero: 71.49 gives 71, 71.5 gives 72, -3.5 gives -4, and -0.4
    // gives 0 with no minus sign. The speeds 2449 and 2500 average to 2474.5, shown as 2.5k. A NaN
    // temperature shows --° next to a known speed.
    const LabelCase cases[] = {
        {MenuBarStyle::iconAndTemp, {}, {}, QString()},
        // No fans (the SMC answers): no speed, rather than 0.
        {MenuBarStyle::iconTempAndRPM, {}, {}, QStringLiteral("--°")},
        {MenuBarStyle::iconTempAndRPM, {makeReading("cpu_peak", 63.5)}, {}, QStringLiteral("64°")},
        // No SMC: the temperature and the speed are unknown, not absent or 0.
        {MenuBarStyle::iconTempAndRPM, {}, {}, QStringLiteral("--° · --k"), false},
        {MenuBarStyle::iconAndTemp, {}, {}, QStringLiteral("--°"), false},
        {MenuBarStyle::iconOnly, {}, {}, QString(), false},
        {MenuBarStyle::iconOnly, {makeReading("cpu_peak", 70)}, {}, QString()},
        {MenuBarStyle::iconAndTemp, {makeReading("cpu_peak", 71.49)}, {}, QStringLiteral("71°")},
        {MenuBarStyle::iconAndTemp, {makeReading("cpu_peak", 71.5)}, {}, QStringLiteral("72°")},
        {MenuBarStyle::iconAndTemp, {makeReading("gpu_avg", 40), makeReading("soc_die", 63.5)}, {}, QStringLiteral("64°")},
        {MenuBarStyle::iconAndTemp, {makeReading("gpu_avg", -3.5)}, {}, QStringLiteral("-4°")},
        {MenuBarStyle::iconAndTemp, {makeReading("cpu_peak", -0.4)}, {}, QStringLiteral("0°")},
        {MenuBarStyle::iconAndTemp, {makeReading("cpu_peak", nan)}, {}, QString()},
        {MenuBarStyle::iconTempAndRPM, {makeReading("cpu_peak", nan)},
         {makeFan(0, 1200, 6000, FanMode::auto_, 2449), makeFan(1, 1200, 6000, FanMode::auto_, 2500)},
         QStringLiteral("--° · 2.5k")},
    };
    // Each row gets a fresh rig, with the settings written before make so the state starts with
    // that style.
    for (const auto& c : cases) {
        StateRig rig;
        rig.hardware->setReadings(c.readings);
        rig.hardware->setFans(c.fans);
        rig.hardware->smc = c.smc;
        rig.settings->setValue(K::menuBarStyle, QString::fromUtf8(c.style.rawValue().data()));
        auto state = rig.make();
        rig.waitForStartupRefresh(*state);
        // The computed text and the published label state must agree.
        EXPECT_EQ(state->menuBarLabelText(), c.expected) << c.expected.toStdString();
        EXPECT_EQ(state->menuBarLabelState()->text(), c.expected);
    }
}

TEST(MenuBarLabel, HugeTemperatureIsWrittenOutWithoutOverflow) {
    StateRig rig;
    rig.hardware->setReadings({makeReading("cpu_peak", 1e300)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    const QString text = state->menuBarLabelText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("1000000000"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("°")));
    // 1e300 written out in full has 301 integer digits, plus the degree sign, for 302 characters.
    // Only a prefix is checked because the double is not exactly ten to the 300th, so its later
    // digits are not all zeros.
    EXPECT_EQ(text.size(), 302);
}

TEST(MenuBarLabel, WritesOnlyWhatChanged) {
    StateRig rig;
    rig.hardware->setReadings({makeReading("cpu_peak", 60.2)});
    rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::auto_, 2000)});
    rig.settings->setValue(K::menuBarStyle, "iconTempAndRPM");
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    EXPECT_EQ(state->menuBarLabelState()->text(), QStringLiteral("60° · 2.0k"));
    QSignalSpy text(state->menuBarLabelState(), &MenuBarLabelState::textChanged);
    QSignalSpy emergency(state->menuBarLabelState(), &MenuBarLabelState::isEmergencyChanged);
    // 59.9 still rounds to 60 and 2040 still shows as 2.0k, so neither poll changes the text.
    rig.hardware->setReadings({makeReading("cpu_peak", 59.9)});
    rig.hardware->setFans({makeFan(0, 1200, 6000, FanMode::auto_, 2040)});
    rig.poll(*state);
    rig.poll(*state);
    EXPECT_EQ(text.count(), 0);
    EXPECT_EQ(emergency.count(), 0);
    // An emergency flips only the flag; the text stays the same.
    rig.daemon->setEmergency(true);
    rig.poll(*state);
    EXPECT_EQ(emergency.count(), 1);
    EXPECT_TRUE(state->menuBarLabelState()->isEmergency());
    // A reading of 61 changes the text once, while the emergency flag, already set, emits nothing
    // new.
    rig.hardware->setReadings({makeReading("cpu_peak", 61)});
    rig.poll(*state);
    EXPECT_EQ(text.count(), 1);
    EXPECT_EQ(emergency.count(), 1);
}

}  // namespace
}  // namespace kelvane::test
