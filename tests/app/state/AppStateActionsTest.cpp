// The preset and fan-speed actions: refusals in both languages, what each
// changes, what it saves and which polls it forces.
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

// Returns the preset with the given id; if none matches, it records a failure and returns a
// default preset so the test can go on.
FanPreset findPreset(const AppState& state, const Uuid& id) {
    for (const auto& p : state.presets())
        if (p.id == id) return p;
    ADD_FAILURE() << "no preset " << id.text();
    return {};
}

// A user preset with a fresh random id, so it never collides with the built-in ones.
FanPreset userPreset(const std::string& name, PresetMode mode) {
    FanPreset preset;
    preset.id = Uuid::random();
    preset.name = name;
    preset.symbol = "slider.horizontal.3";
    preset.mode = std::move(mode);
    return preset;
}

struct ActionFixture : ::testing::Test {
    StateRig rig;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QSignalSpy> tour;

    // Two fans with the safe range 1350...6250 between them.
    void start(bool daemonRunning) {
        rig.settings->setValue(K::hasCompletedOnboarding, true);
        rig.hardware->setFans({makeFan(0, 1350, 6000, FanMode::manual), makeFan(1, 1400, 6250, FanMode::manual)});
        // An unreachable daemon stands for the helper not running, which the assertion below
        // confirms.
        rig.daemon->setUnreachable(!daemonRunning);
        state = rig.make();
        rig.waitForStartupRefresh(*state);
        ASSERT_EQ(state->helperRunning(), daemonRunning);
        // Counts how often the tour is presented, for instance when an action is refused for want
        // of the helper.
        tour = std::make_unique<QSignalSpy>(state.get(), &AppState::onboardingPresented);
        // Clears the daemon log and the settings store, so forcedPolls and saved see only the
        // test's own actions.
        rig.daemon->clear();
        rig.settings->clear();
    }
    // Waits until no poll is in flight, so requests triggered by an action are logged before they
    // are counted.
    void settle() { EXPECT_TRUE(waitUntil([&] { return !state->isPollInFlight(); })) << "the poll did not finish"; }
    // Each forced poll shows up as one heartbeat request to the daemon.
    int forcedPolls() const { return rig.daemon->count(HelperAction::heartbeat); }
    // A full save writes 15 keys into the cleared store; any other count, including none, is taken
    // as not saved.
    bool saved() const { return rig.settings->allKeys().size() == 15; }
};

TEST_F(ActionFixture, WithoutTheDaemonNonAutomaticPresetsAreRefusedFromTheViews) {
    start(false);
    for (auto language : {AppLanguage::en, AppLanguage::zhHans}) {
        // Settings are cleared on each pass, so saved() checks only that language's refused
        // selection.
        state->setLanguage(language);
        rig.settings->clear();
        state->selectPreset(FanPreset::defaultCoolCurveID(), true);
        EXPECT_EQ(state->lastError(), OptionalText(AppState::presetNeedsHelperText(language)));
        EXPECT_EQ(state->activePresetID(), FanPreset::defaultAutoID());
        EXPECT_FALSE(saved());
    }
    EXPECT_EQ(AppState::presetNeedsHelperText(AppLanguage::en),
              QStringLiteral("Enable the fan control service first to actively regulate fan speed."));
    EXPECT_EQ(AppState::presetNeedsHelperText(AppLanguage::zhHans),
              QStringLiteral("请先开启本地风扇服务，才能真正接管转速控温。"));
    // One presentation per refused selection, one for each language, each at the helper service
    // step.
    ASSERT_EQ(tour->count(), 2);
    EXPECT_EQ((*tour)[0][0].value<OnboardingStep>(), OnboardingStep::helperService);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::helperService);
    settle();
    EXPECT_EQ(forcedPolls(), 0);

    // The tour's own choice is never refused.
    state->selectPreset(FanPreset::defaultCoolCurveID(), false);
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultCoolCurveID());
    EXPECT_FALSE(state->lastError());
    EXPECT_TRUE(saved());
}

TEST_F(ActionFixture, AutomaticIsSelectedWithoutTheDaemon) {
    start(false);
    // An older error is set first, to show that a successful selection clears it.
    state->setLastError(QStringLiteral("old"));
    state->selectPreset(FanPreset::defaultAutoID(), true);
    EXPECT_FALSE(state->lastError());
    EXPECT_TRUE(saved());
    settle();
    // Selecting automatic still forces one poll, and never presents the tour.
    EXPECT_EQ(forcedPolls(), 1);
    EXPECT_EQ(tour->count(), 0);
}

TEST_F(ActionFixture, SelectingPresetsAndPerFanControl) {
    start(true);
    // Per-fan control is on before the constant preset is selected, to show that selection keeps
    // it.
    state->setIndependentFanControl(true);
    settle();
    // Constant speed: copies its speed, keeps per-fan control, re-applies.
    FanPreset constant = userPreset("Steady", PresetMode::constantRPM(3000));
    state->saveEditedPreset(constant);
    state->selectPreset(constant.id, true);
    EXPECT_EQ(state->quickConstantRPM(), 3000);
    EXPECT_TRUE(state->independentFanControl());
    // Applied targets are emptied, so the next poll sends them again rather than skipping them as
    // unchanged.
    EXPECT_TRUE(state->lastAppliedTargets().empty());
    // The active preset's id is stored as its text form.
    EXPECT_EQ(rig.settings->value(K::activePresetID).toString().toStdString(), constant.id.text());
    settle();
    // Full blast turns it off.
    state->selectPreset(FanPreset::defaultFullBlastID(), true);
    EXPECT_FALSE(state->independentFanControl());
    // An unknown id does nothing.
    rig.settings->clear();
    // A random id matches no preset: the active one stays full blast and nothing is saved.
    state->selectPreset(Uuid::random(), true);
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultFullBlastID());
    EXPECT_FALSE(saved());
}

TEST_F(ActionFixture, QuickSpeedIsClampedRoundedAndDrivesTheGentlePreset) {
    start(true);
    // 9999 is clamped to 6250, the highest fan maximum, and becomes the gentle preset's constant
    // speed, making gentle active.
    state->updateQuickConstantRPM(9999);
    EXPECT_EQ(state->quickConstantRPM(), 6250);
    EXPECT_EQ(findPreset(*state, FanPreset::defaultGentleID()).mode, PresetMode::constantRPM(6250));
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultGentleID());
    EXPECT_EQ(rig.settings->value(K::quickConstantRPM).toDouble(), 6250);
    settle();
    // 2399.5 rounds to 2400; NaN then falls back to 1350, the lowest fan minimum.
    state->updateQuickConstantRPM(2399.5);
    EXPECT_EQ(state->quickConstantRPM(), 2400);
    settle();
    state->updateQuickConstantRPM(std::nan(""));
    EXPECT_EQ(state->quickConstantRPM(), 1350);
    settle();
    // One forced poll per update, three in all.
    EXPECT_EQ(forcedPolls(), 3);
    ASSERT_GE(rig.daemon->count(HelperAction::setAllFans), 1);
    // Each fan's target is held at its own minimum: 1350 for fan 0 and 1400 for fan 1.
    EXPECT_EQ(*rig.daemon->sent().back().request.targets(), (std::vector<double>{1350, 1400}));
}

// Fans whose safe range reaches past what the settings keep: the quick speed
// stays within 1200...7000, so a speed set now is the speed after a restart.
TEST(QuickSpeedRange, StaysWhereTheSettingsCanKeepIt) {
    StateRig rig;
    rig.settings->setValue(K::hasCompletedOnboarding, true);
    // Both fans reach past the stored bounds, below 1200 and above 7000.
    rig.hardware->setFans({makeFan(0, 1000, 7200, FanMode::manual), makeFan(1, 1100, 7100, FanMode::manual)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    ASSERT_TRUE(state->helperRunning());
    EXPECT_EQ(state->safeMinAllowedRPM(), 1000);
    EXPECT_EQ(state->safeMaxAllowedRPM(), 7200);
    const AppState::RPMRange quick = state->quickConstantRPMRange();
    EXPECT_EQ(quick.lower, 1200);
    EXPECT_EQ(quick.upper, 7000);

    // 7200 is clamped to 7000, and after a rebuild from the same settings the value read back is
    // still 7000.
    EXPECT_TRUE(state->updateQuickConstantRPM(7200));
    EXPECT_EQ(state->quickConstantRPM(), 7000);
    EXPECT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    state.reset();
    state = rig.make();
    EXPECT_EQ(state->quickConstantRPM(), 7000);
    rig.waitForStartupRefresh(*state);
    // 1000 is raised to the stored lower bound, 1200.
    EXPECT_TRUE(state->updateQuickConstantRPM(1000));
    EXPECT_EQ(state->quickConstantRPM(), 1200);
    EXPECT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));

    // Within the stored bounds the fans' own range rules.
    rig.hardware->setFans({makeFan(0, 1350, 6000, FanMode::manual)});
    // After the popover is shown, the range follows the new fan's 1350 to 6000, which lies inside
    // 1200 to 7000.
    rig.showPopover(*state);
    EXPECT_EQ(state->quickConstantRPMRange().lower, 1350);
    EXPECT_EQ(state->quickConstantRPMRange().upper, 6000);
}

TEST_F(ActionFixture, QuickSpeedWithoutTheDaemonIsRefused) {
    start(false);
    state->setLanguage(AppLanguage::zhHans);
    rig.settings->clear();
    // Refused: the call returns false, the quick speed stays at 2400, the tour is presented once
    // and nothing is saved.
    EXPECT_FALSE(state->updateQuickConstantRPM(3000));
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("请先开启本地风扇服务，再拖动转速滑块。")));
    EXPECT_EQ(state->quickConstantRPM(), 2400);
    EXPECT_EQ(tour->count(), 1);
    EXPECT_FALSE(saved());
    state->setLanguage(AppLanguage::en);
    // The English refusal presents the tour again, making two presentations before the per-fan
    // change.
    state->updateQuickConstantRPM(3000);
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("Enable the fan control service first before adjusting RPM.")));

    // A per-fan change only opens the tour.
    state->setLastError(std::nullopt);
    // A per-fan change without the daemon sets no error and leaves per-fan control off; it only
    // presents the tour, the third time.
    state->updateIndividualFanRPM(1, 2000);
    EXPECT_FALSE(state->lastError());
    EXPECT_EQ(tour->count(), 3);
    EXPECT_FALSE(state->independentFanControl());
}

TEST_F(ActionFixture, PerFanSpeeds) {
    start(true);
    // The start-up refresh seeded every fan with the quick speed.
    EXPECT_EQ(state->manualFanRPMs(), (FanRPMMap{{0, 2400}, {1, 2400}}));
    // Turning split on starts every fan from the quick speed of that moment,
    // clamped to the fan's range and rounded; an older entry is replaced.
    state->setManualFanRPMs({{1, 3000}});
    state->setQuickConstantRPM(1375.4);
    state->setIndependentFanControl(true);
    EXPECT_EQ(state->manualFanRPMs(), (FanRPMMap{{0, 1375}, {1, 1400}}));
    state->setQuickConstantRPM(2400);
    // Turning it on again while it is on reseeds both fans, this time to 2400.
    state->setIndependentFanControl(true);
    EXPECT_EQ(state->manualFanRPMs(), (FanRPMMap{{0, 2400}, {1, 2400}}));
    EXPECT_FALSE(saved());
    settle();
    // 1234.5 is stored rounded to 1235; the change makes gentle active and triggers a full save.
    state->updateIndividualFanRPM(1, 1234.5);
    EXPECT_EQ(state->manualFanRPMs(), (FanRPMMap{{0, 2400}, {1, 1235}}));
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultGentleID());
    EXPECT_TRUE(state->independentFanControl());
    EXPECT_TRUE(saved());
    settle();
    // Fan 1's own speed is below its safe minimum: the poll limits it.
    EXPECT_EQ(*rig.daemon->sent().back().request.targets(), (std::vector<double>{2400, 1400}));
    // Turning split off keeps the per-fan map, but the next poll sends the quick speed to both
    // fans.
    state->setIndependentFanControl(false);
    EXPECT_EQ(state->manualFanRPMs().size(), 2u);  // kept
    settle();
    EXPECT_EQ(*rig.daemon->sent().back().request.targets(), (std::vector<double>{2400, 2400}));
}

TEST_F(ActionFixture, CustomPresetNames) {
    start(true);
    // On the first creation the name's number is 1.
    EXPECT_EQ(state->createCustomPreset()->name, "Custom Curve 1");
    EXPECT_TRUE(saved());
    auto presets = state->presets();
    // The created preset is dropped and user presets numbered 1 and 3 are added; the next name is
    // expected to take 4, not the free 2.
    presets.pop_back();
    presets.push_back(userPreset("Custom Curve 1", PresetMode::automatic()));
    presets.push_back(userPreset("Custom Curve 3", PresetMode::automatic()));
    state->setPresets(presets);
    const auto created = state->createCustomPreset();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, "Custom Curve 4");
    EXPECT_FALSE(created->builtInKey);
    EXPECT_EQ(created->symbol, "slider.horizontal.3");
    // A new preset is a three-point curve on cpu_peak whose points have distinct ids; it goes last
    // in the list and is not made active.
    const auto* curve = created->mode.as<PresetMode::SensorCurve>();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->sensorID, "cpu_peak");
    ASSERT_EQ(curve->points.size(), 3u);
    EXPECT_EQ(curve->points[0].temperature, 48);
    EXPECT_EQ(curve->points[1].speedPercent, 0.5);
    EXPECT_EQ(curve->points[2].speedPercent, 1.0);
    EXPECT_NE(curve->points[0].id, curve->points[1].id);
    EXPECT_EQ(state->presets().back(), *created);
    EXPECT_NE(state->activePresetID(), created->id);
    state->setLanguage(AppLanguage::zhHans);
    // In Chinese the name uses the Chinese prefix; the number expected here is 4.
    EXPECT_EQ(state->createCustomPreset()->name, "自定义曲线 4");
    settle();
    // Creating presets never forces a poll.
    EXPECT_EQ(forcedPolls(), 0);
}

TEST_F(ActionFixture, DeletingPresets) {
    start(true);
    const FanPreset a = *state->createCustomPreset();
    const FanPreset b = *state->createCustomPreset();
    // The first created preset is made active with per-fan control on, and the daemon log is
    // cleared before deleting.
    state->selectPreset(a.id, true);
    state->setIndependentFanControl(true);
    settle();
    rig.daemon->clear();

    state->deletePreset(b.id);  // inactive: only saved
    EXPECT_EQ(state->activePresetID(), a.id);
    EXPECT_TRUE(saved());
    settle();
    EXPECT_EQ(forcedPolls(), 0);

    state->deletePreset(a.id);  // active: back to automatic, shared control
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultAutoID());
    EXPECT_FALSE(state->independentFanControl());
    // With both created presets gone, five presets remain.
    EXPECT_EQ(state->presets().size(), 5u);
    settle();
    EXPECT_EQ(forcedPolls(), 1);

    // Deleting a built-in id leaves the list at five.
    state->deletePreset(FanPreset::defaultGentleID());  // built in: ignored
    EXPECT_EQ(state->presets().size(), 5u);
}

TEST_F(ActionFixture, SavingEditedPresets) {
    start(true);
    FanPreset gentle = findPreset(*state, FanPreset::defaultGentleID());
    gentle.mode = PresetMode::constantRPM(3300);
    // The gentle preset is not active here, so the edit leaves the quick speed at 2400.
    state->saveEditedPreset(gentle);  // inactive: saved, nothing forced
    EXPECT_EQ(state->quickConstantRPM(), 2400);
    EXPECT_TRUE(saved());
    settle();
    EXPECT_EQ(forcedPolls(), 0);

    state->selectPreset(FanPreset::defaultGentleID(), true);
    settle();
    rig.daemon->clear();
    gentle.mode = PresetMode::constantRPM(3600);
    // Saving the edited active preset clears the applied targets, so the next poll sends 3600 to
    // both fans.
    state->saveEditedPreset(gentle);  // active: speed copied, targets re-sent
    EXPECT_EQ(state->quickConstantRPM(), 3600);
    EXPECT_TRUE(state->lastAppliedTargets().empty());
    settle();
    EXPECT_EQ(forcedPolls(), 1);
    EXPECT_EQ(*rig.daemon->sent().back().request.targets(), (std::vector<double>{3600, 3600}));

    // Active, but only renamed: saved, the fans left as they are.
    rig.daemon->clear();
    rig.settings->clear();
    // A name change on the active preset saves but keeps the applied targets, so no poll is
    // forced.
    gentle.name = "Night";
    state->saveEditedPreset(gentle);
    EXPECT_TRUE(saved());
    EXPECT_FALSE(state->lastAppliedTargets().empty());
    settle();
    EXPECT_EQ(forcedPolls(), 0);
}

TEST_F(ActionFixture, ResettingPeaks) {
    start(true);
    rig.hardware->setReadings({makeReading("cpu_peak", 90)});
    rig.poll(*state);
    // The second poll has a NaN reading for gpu_avg and two cpu_peak readings, the later one 52;
    // until a reset the latest peak stays 90.
    rig.hardware->setReadings({makeReading("cpu_peak", 50), makeReading("gpu_avg", std::nan("")), makeReading("cpu_peak", 52)});
    rig.poll(*state);
    EXPECT_EQ(state->latestPeakTempsBySensorID().at("cpu_peak"), 90);
    // A reset rebuilds the peaks from the current readings: cpu_peak takes 52 and the NaN gpu_avg
    // is left out.
    state->resetPeakTemperatures();
    EXPECT_EQ(state->peakTempsBySensorID(), (PeakMap{{"cpu_peak", 52}}));
    EXPECT_EQ(state->latestPeakTempsBySensorID(), state->peakTempsBySensorID());

    // With no readings at all, a reset leaves both peak maps empty; none of this is saved.
    rig.hardware->setReadings({});
    rig.poll(*state);
    state->resetPeakTemperatures();
    EXPECT_TRUE(state->peakTempsBySensorID().empty());
    EXPECT_TRUE(state->latestPeakTempsBySensorID().empty());
    EXPECT_FALSE(saved());
}

TEST_F(ActionFixture, TheTourRecordsItsCompletion) {
    start(true);
    state->presentOnboarding(OnboardingStep::coolingModes);
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
    state->completeOnboarding();
    EXPECT_TRUE(state->hasCompletedOnboarding());
    // Completion is stored and reads back as the text "true"; the current step is left as it was.
    EXPECT_EQ(rig.settings->value(K::hasCompletedOnboarding).toString(), "true");
    EXPECT_EQ(state->onboardingStep(), OnboardingStep::coolingModes);
    // Applying the active preset forces exactly one poll.
    state->applyActivePresetImmediately();
    settle();
    EXPECT_EQ(forcedPolls(), 1);
}

}  // namespace
}  // namespace kelvane::test
