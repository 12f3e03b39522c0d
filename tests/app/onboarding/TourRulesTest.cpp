// The tour's rules apart from its view: the step spring, the pose of each
// step and the blend between two, which readings and presets the replica
// shows, how its slider snaps, the texts that quote live values, and when a
// spring's second picture is taken.
#include <cmath>
#include <limits>

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "onboarding/ReplicaCoolingModeBlock.hpp"
#include "onboarding/ReplicaFansBox.hpp"
#include "onboarding/ReplicaSensorChips.hpp"
#include "onboarding/SpringCrossFade.hpp"
#include "onboarding/TourSpring.hpp"
#include "onboarding/TourStepFade.hpp"
#include "onboarding/TourStepPose.hpp"
#include "onboarding/TourStepTexts.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The spring's position takes seconds while its duration is in milliseconds, so every time below
// is a millisecond count divided by 1000. The peak must stay between 1 and 1.01: the spring
// overshoots the target, but by less than one percent.
TEST(TourSpring, StartsAtRestOvershootsALittleAndEndsExactlyOnTarget) {
    EXPECT_EQ(TourSpring::position(0), 0);
    // A damped spring of response 0.32 s: most of the way within its response.
    EXPECT_GT(TourSpring::position(TourSpring::kResponse), 0.95);
    double peak = 0;
    // Samples every millisecond up to the settled duration. A sampled maximum is enough to show
    // the overshoot exists, but it need not be the exact peak.
    for (int ms = 0; ms <= TourSpring::durationMs(); ++ms) peak = std::max(peak, TourSpring::position(ms / 1000.0));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.01);
    EXPECT_NEAR(TourSpring::position(TourSpring::durationMs() / 1000.0), 1.0, 0.001);
    // Settled well under half a second, and the easing lands on the target.
    EXPECT_GT(TourSpring::durationMs(), 300);
    EXPECT_LT(TourSpring::durationMs(), 600);
    const QEasingCurve easing = TourSpring::easing();
    EXPECT_EQ(easing.valueForProgress(0), 0);
    EXPECT_EQ(easing.valueForProgress(1), 1);
    // Easing progress 0.5 must equal the spring at half the duration (durationMs/2000 seconds).
    // This ties progress p to p × durationMs milliseconds of spring time.
    EXPECT_NEAR(easing.valueForProgress(0.5), TourSpring::position(TourSpring::durationMs() / 2000.0), 1e-9);
}

// The third argument to forHeights is the 12 between the content and the footer. The expected
// values follow a cap of 0.3 on outEnd. For 200→152, the footer travels 48 and meets the old
// content after 12, and 12/48 = 0.25 is under the cap. For 170→200, the new content clears the
// footer after 30 − 12 = 18 of 30, which is 0.6. A change of 3 gives neither a shorter fade-out
// nor a later fade-in, so both stay at 0.3.
TEST(TourStepFade, TheOldStepGoesBeforeTheNewOneAndNeitherShowsUnderTheFooter) {
    const struct {
        const char* name;
        int from, to;
        double outEnd, inStart;
    } cases[] = {
        // The footer moves up 48: it reaches the old content (12 above it) a quarter of the way.
        {"shrinks by 48", 200, 152, 0.25, 0.25},
        {"shrinks a little", 200, 197, 0.3, 0.3},
        // The footer moves down 30: the new content is clear of it from 60 % of the way.
        {"grows by 30", 170, 200, 0.3, 0.6},
        {"grows a little", 197, 200, 0.3, 0.3},
        {"stays", 200, 200, 0.3, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the two heights change between cases. The gap stays 12, so the expected fractions
        // above depend on that value.
        const TourStepFade fade = TourStepFade::forHeights(c.from, c.to, 12);
        EXPECT_NEAR(fade.outEnd, c.outEnd, 1e-9);
        EXPECT_NEAR(fade.inStart, c.inStart, 1e-9);
        EXPECT_EQ(fade.oldStep(0), 1);
        EXPECT_EQ(fade.oldStep(fade.outEnd), 0);
        EXPECT_EQ(fade.newContent(1), 1);
        // Checks 101 evenly spaced points from 0 to 1, both ends included.
        for (int i = 0; i <= 100; ++i) {
            const double p = i / 100.0;
            // Never two steps at once, in the content or in the footer.
            EXPECT_EQ(fade.oldStep(p) * fade.newContent(p), 0) << p;
            EXPECT_EQ(fade.oldStep(p) * fade.newFooter(p), 0) << p;
        }
        // The footer comes as soon as the old one is gone.
        EXPECT_GT(fade.newFooter(fade.outEnd + 0.05), 0);
    }
}

// The second picture is taken on the first frame past the point the host
// asks for, once, with the children painting; until then only the first shows.
TEST(SpringCrossFade, TakesTheSecondPictureOnTheFirstFramePastItsPoint) {
    // Point 0.0 checks the edge where the first frame past the start must take the picture. Point
    // 0.3 checks a point in the middle of the spring.
    for (const qreal takeAfter : {0.0, 0.3}) {
        SCOPED_TRACE(takeAfter);
        QWidget host;
        host.resize(40, 30);
        SpringCrossFade crossFade(host);
        int taken = 0;
        QPixmap from(40, 30);
        from.fill(Qt::red);
        // The factory counts its calls through the captured reference. That count is how the test
        // tells when, and how often, the second picture is taken.
        crossFade.begin(from, [&] {
            ++taken;
            QPixmap to(40, 30);
            to.fill(Qt::blue);
            return to;
        }, takeAfter);
        // With takeAfter 0, progress exactly 0 is not yet past the point, so nothing is taken.
        crossFade.setProgress(0);
        EXPECT_EQ(taken, 0);
        // Reaching the point exactly is still not past it. to() stays null, so only the first
        // picture can show.
        crossFade.setProgress(takeAfter);
        EXPECT_EQ(taken, 0);
        EXPECT_TRUE(crossFade.to().isNull());
        // The first progress strictly past the point calls the factory once and fills to().
        crossFade.setProgress(takeAfter + 0.02);
        EXPECT_EQ(taken, 1);
        EXPECT_FALSE(crossFade.to().isNull());
        // A later frame reuses the picture it has; the factory is not called again.
        crossFade.setProgress(0.9);
        EXPECT_EQ(taken, 1);
    }
}

// The host's work ahead of its next spring waits for stillness on one
// timer: a later request takes the place of the earlier one, which never runs.
TEST(SpringCrossFade, ALaterPrepareRequestReplacesTheEarlierOne) {
    StateRig rig;
    // prepareWhenStill needs an AppState. The rig supplies a snapshot-mode one.
    const std::unique_ptr<AppState> state = rig.makeSnapshot();
    QWidget host;
    host.resize(40, 30);
    host.show();
    SpringCrossFade crossFade(host);
    int first = 0, second = 0;
    // Each request is followed by a rearm, so both are queued on the same timer before the event
    // loop runs.
    crossFade.prepareWhenStill([&] { ++first; }, *state);
    crossFade.rearmPrepare();
    crossFade.prepareWhenStill([&] { ++second; }, *state);
    crossFade.rearmPrepare();
    // waitUntil lets the event loop run until the timer has fired the second request.
    ASSERT_TRUE(waitUntil([&] { return second == 1; }));
    // Rearming again runs the second request a second time. The kept request stays in place after
    // it runs, rather than being dropped.
    crossFade.rearmPrepare();
    ASSERT_TRUE(waitUntil([&] { return second == 2; }));
    // Two rearms happened while the first request was held, yet it ran zero times.
    EXPECT_EQ(first, 0);
}

// Dimmed sections sit at 0.28 and the chips at 0.32 after the first step. The longCapsule index
// equals the step's own position, 0 through 3. Only the first step shows the callout and the
// outline accent. Each later step glows its own section, and the last step glows the header.
TEST(TourStepPose, EachStepPlacesAndLightsThePieces) {
    struct Case {
        OnboardingStep step;
        qreal callout, rowTop, bubbleTop;
        int longCapsule;
        qreal header, daemon, cooling, chips;
        qreal headerGlow, daemonGlow, coolingGlow, outlineAccent;
    } cases[] = {
        {OnboardingStep::menuBarLocator, 1, 58, 12, 0, 1, 1, 1, 1, 0, 0, 0, 1},
        {OnboardingStep::helperService, 0, 34, 54, 1, 0.28, 1, 0.28, 0.32, 0, 1, 0, 0},
        {OnboardingStep::coolingModes, 0, 34, 148, 2, 0.28, 0.28, 1, 0.32, 0, 0, 1, 0},
        {OnboardingStep::settingsAndFinish, 0, 34, 4, 3, 1, 0.28, 0.28, 0.32, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.step));
        const TourStepPose pose = TourStepPose::forStep(c.step);
        EXPECT_EQ(pose.callout, c.callout);
        EXPECT_EQ(pose.rowTop, c.rowTop);
        EXPECT_EQ(pose.bubbleTop, c.bubbleTop);
        // All four capsules are checked: the current step's is 20 wide and every other is 8.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(pose.capsuleWidths[static_cast<std::size_t>(i)], i == c.longCapsule ? 20 : 8) << i;
        EXPECT_DOUBLE_EQ(pose.headerOpacity, c.header);
        EXPECT_DOUBLE_EQ(pose.daemonOpacity, c.daemon);
        EXPECT_DOUBLE_EQ(pose.coolingOpacity, c.cooling);
        EXPECT_DOUBLE_EQ(pose.chipsOpacity, c.chips);
        EXPECT_EQ(pose.headerGlow, c.headerGlow);
        EXPECT_EQ(pose.daemonGlow, c.daemonGlow);
        EXPECT_EQ(pose.coolingGlow, c.coolingGlow);
        EXPECT_EQ(pose.outlineAccent, c.outlineAccent);
    }
}

// The halfway values are plain linear blends of the two poses. rowTop gives (58 + 34)/2 = 46 and
// bubbleTop gives (12 + 54)/2 = 33. The first capsule gives (20 + 8)/2 = 14, and headerOpacity
// gives (1 + 0.28)/2 = 0.64.
TEST(TourStepPose, ABlendMovesPlacesFreelyButKeepsLightingWithinItsRange) {
    const TourStepPose first = TourStepPose::forStep(OnboardingStep::menuBarLocator);
    const TourStepPose second = TourStepPose::forStep(OnboardingStep::helperService);
    const TourStepPose half = TourStepPose::mix(first, second, 0.5);
    EXPECT_DOUBLE_EQ(half.rowTop, 46);
    EXPECT_DOUBLE_EQ(half.bubbleTop, 33);
    EXPECT_DOUBLE_EQ(half.callout, 0.5);
    EXPECT_DOUBLE_EQ(half.capsuleWidths[0], 14);
    EXPECT_DOUBLE_EQ(half.headerOpacity, 0.64);
    // The spring's overshoot carries places past the target, never a light.
    const TourStepPose beyond = TourStepPose::mix(first, second, 1.05);
    EXPECT_LT(beyond.rowTop, 34);
    EXPECT_EQ(beyond.callout, 0);
    EXPECT_EQ(beyond.daemonGlow, 1);
    EXPECT_GE(beyond.headerOpacity, 0);
    // The blend's ends compare equal to the input poses with TourStepPose's own equality, not
    // approximately.
    EXPECT_EQ(TourStepPose::mix(first, second, 0), first);
    EXPECT_EQ(TourStepPose::mix(first, second, 1), second);
}

TEST(TourSections, OnlyTheCurrentStepsSectionStaysLitAfterTheFirst) {
    // All 16 pairs are checked. On the first step every section is lit. After it, only the section
    // matching the current step stays at 1 and the rest drop to 0.28.
    for (int current = 0; current < 4; ++current)
        for (int section = 0; section < 4; ++section) {
            const double expected = current == 0 || current == section ? 1.0 : 0.28;
            // Dereferencing the optional relies on raws 0 through 3 all naming a step.
            EXPECT_EQ(sectionOpacity(*onboardingStepFromRaw(current), *onboardingStepFromRaw(section)), expected)
                << current << " " << section;
        }
    // Raws past the last step and negative raws yield an empty result rather than a step.
    for (long long raw : {4LL, 255LL, -1LL}) EXPECT_FALSE(onboardingStepFromRaw(raw)) << raw;
}

// Reduces readings to their ids, so a whole selection compares in one check with a readable
// failure.
std::vector<std::string> ids(const std::vector<TemperatureReading>& readings) {
    std::vector<std::string> list;
    for (const TemperatureReading& reading : readings) list.push_back(reading.id);
    return list;
}

// The known ids come out in the fixed order cpu_peak, gpu_avg, ssd_temp, battery_temp, whatever
// their input order. Once any known id is present, only known ids are returned, so soc_die is left
// out even when fewer than four are found. With no known id, the input's first four are taken in
// their own order.
TEST(ReplicaSensorChips, PicksTheFourKnownReadingsInOrderElseTheFirstFour) {
    // Every reading defaults to 50 °C. Only the repeated-id case gives distinct values, so it can
    // tell which copy was kept.
    const auto r = [](const char* id, double celsius = 50) { return makeReading(id, celsius); };
    struct Case {
        const char* name;
        std::vector<TemperatureReading> sensors;
        std::vector<std::string> expected;
    } cases[] = {
        {"all four among others", {r("soc_die"), r("battery_temp"), r("ssd_temp"), r("gpu_avg"), r("cpu_peak")},
         {"cpu_peak", "gpu_avg", "ssd_temp", "battery_temp"}},
        {"two of them, in the fixed order", {r("battery_temp"), r("soc_die"), r("gpu_avg")}, {"gpu_avg", "battery_temp"}},
        {"a repeated id: the first", {r("cpu_peak", 40), r("cpu_peak", 90)}, {"cpu_peak"}},
        {"three others", {r("a"), r("b"), r("c")}, {"a", "b", "c"}},
        {"seven others: the first four", {r("a"), r("b"), r("c"), r("d"), r("e"), r("f"), r("g")}, {"a", "b", "c", "d"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto picked = quickSensors(c.sensors);
        EXPECT_EQ(ids(picked), c.expected);
        // Both copies share the id, so only the 40 °C value shows that the earlier one was kept.
        if (std::string(c.name) == "a repeated id: the first") {
            EXPECT_EQ(picked.front().celsius, 40);
        }
    }
}

// 46.5 goes up to 47, so halves round away from zero rather than to even. NaN and an infinite
// value both show dashes in place of the number.
TEST(ReplicaSensorChips, TemperaturesRoundHalvesAwayAndShowDashesForNoNumber) {
    EXPECT_EQ(ReplicaSensorChips::temperatureText(47.6), QStringLiteral("48°"));
    EXPECT_EQ(ReplicaSensorChips::temperatureText(46.5), QStringLiteral("47°"));
    EXPECT_EQ(ReplicaSensorChips::temperatureText(kNaN), QStringLiteral("--°"));
    EXPECT_EQ(ReplicaSensorChips::temperatureText(-kInf), QStringLiteral("--°"));
}

// Pads the built-in list by cloning its last entry. Each copy gets a fresh id, no built-in key and
// its own name, so no two entries compare equal. The final resize also truncates for counts
// smaller than the built-in list, such as 0, 1 or 2.
std::vector<FanPreset> presets(int count) {
    std::vector<FanPreset> list = FanPreset::builtInPresets();
    while (static_cast<int>(list.size()) < count) {
        FanPreset extra = list.back();
        extra.id = Uuid::random();
        extra.builtInKey.reset();
        extra.name = "Custom " + std::to_string(list.size());
        list.push_back(extra);
    }
    list.resize(static_cast<std::size_t>(count));
    return list;
}

// Presets fill the grid two to a row, up to six. An odd count of five or fewer leaves the last one
// as a tail. Seven and nine are capped at six with no tail; one gives an empty grid and a tail.
TEST(ReplicaCoolingModeBlock, ShowsAtMostSixPresetsTwoToARowAndAnOddOneAlone) {
    struct Case {
        int count;
        std::size_t grid;
        bool tail;
    } cases[] = {{5, 4, true}, {6, 6, false}, {7, 6, false}, {9, 6, false}, {1, 0, true}, {0, 0, false}, {2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<FanPreset> list = presets(c.count);
        const PreviewPresetLayout layout = PreviewPresetLayout::of(list);
        EXPECT_EQ(layout.grid.size(), c.grid);
        // ASSERT stops the case before the tail is dereferenced, should its presence be wrong.
        ASSERT_EQ(layout.tail.has_value(), c.tail);
        // The grid is the list's prefix in order, and the tail is the entry right after it.
        for (std::size_t i = 0; i < layout.grid.size(); ++i) EXPECT_EQ(layout.grid[i], list[i]);
        if (c.tail) {
            EXPECT_EQ(*layout.tail, list[layout.grid.size()]);
        }
    }
}

TEST(ReplicaFansBox, TheDraftSnapsTo50RpmAndStaysWithinTheRange) {
    struct Case {
        double value, lower, upper, expected;
    } cases[] = {
        {2430, 1350, 6250, 2450},  // 48.6 → 49
        {2425, 1350, 6250, 2450},  // 48.5 → 49, away from zero
        {2424, 1350, 6250, 2400},
        // An end that is no multiple of 50: snapped beyond it, then clamped back.
        {6275, 1350, 6275, 6275},
        {6260, 1350, 6275, 6250},
        {1210, 1210, 5779, 1210},
        {1224, 1210, 5779, 1210},  // 1200 lies below the range
        {kNaN, 1350, 6250, 1350},
        {kInf, 1350, 6250, 1350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ReplicaFansBox::snappedDraft(c.value, c.lower, c.upper), c.expected);
    }
}

// The live speed rounds, so 2349.5 becomes 2350. The draft truncates, so 2449.9 becomes 2449. A
// draft as large as 1e30 shows dashes, as a non-finite value does.
TEST(ReplicaFansBox, SpeedsRoundHalvesAwayTheDraftDropsItsFractionAndNoNumberShowsDashes) {
    EXPECT_EQ(ReplicaFansBox::speedText(2349.5), QStringLiteral("2350 RPM"));
    EXPECT_EQ(ReplicaFansBox::speedText(kNaN), QStringLiteral("-- RPM"));
    EXPECT_EQ(ReplicaFansBox::speedText(kInf), QStringLiteral("-- RPM"));
    EXPECT_EQ(ReplicaFansBox::draftText(2449.9), QStringLiteral("2449 RPM"));
    EXPECT_EQ(ReplicaFansBox::draftText(kNaN), QStringLiteral("-- RPM"));
    EXPECT_EQ(ReplicaFansBox::draftText(1e30), QStringLiteral("-- RPM"));
}

// The texts that quote the state, on a state in snapshot mode.
class TourTexts : public ::testing::Test {
protected:
    // gtest builds a new fixture for each TEST_F, so every test starts from a fresh snapshot
    // state.
    TourTexts() { state = rig.makeSnapshot(); }

    // stepBody reads both the language and the current step from the state, so body sets them
    // before asking.
    QString body(OnboardingStep step, AppLanguage language) {
        state->setLanguage(language);
        state->setOnboardingStep(step);
        return stepBody(*state);
    }

    StateRig rig;
    std::unique_ptr<AppState> state;
};

TEST_F(TourTexts, BodiesQuoteTheCountsAndTheLimitAsWholeNumbers) {
    state->setFans({makeFan(0, 1200, 6000), makeFan(1, 1200, 6000)});
    state->setSensors({makeReading("cpu_peak", 60), makeReading("gpu_avg", 50), makeReading("ssd_temp", 40)});

    // The limit is cut to a whole number, not rounded: 92.9 shows 92 and 85.5 shows 85.
    for (const auto& [limit, shown] : {std::pair{92.0, "92"}, {92.9, "92"}, {85.5, "85"}}) {
        state->setFailsafeTempC(limit);
        EXPECT_TRUE(body(OnboardingStep::helperService, AppLanguage::en)
                        .endsWith(QString::fromLatin1(shown) + QStringLiteral("°C thermal failsafe.")))
            << limit;
        EXPECT_TRUE(body(OnboardingStep::helperService, AppLanguage::zhHans)
                        .endsWith(QString::fromLatin1(shown) + QStringLiteral("°C 高温保护。")))
            << limit;
    }
    // A limit that is no number shows as two dashes.
    EXPECT_EQ(failsafeLimitText(kNaN), QStringLiteral("--"));

    // Only the Chinese body of the last step counts the readings.
    EXPECT_TRUE(body(OnboardingStep::settingsAndFinish, AppLanguage::zhHans).contains(QStringLiteral("查看全部 3 组传感器")));
    // No '3' appears anywhere in the English body, so the English last step quotes no count at
    // all.
    EXPECT_FALSE(body(OnboardingStep::settingsAndFinish, AppLanguage::en).contains(QLatin1Char('3')));
}

// The daemon step asks for a click on Install only while the button is
// there: not for a daemon that runs, answering or not, nor on a Mac without
// fans, where a daemon, running or not, has nothing to set or force.
TEST_F(TourTexts, TheDaemonStepsBodyFollowsWhatItsBlockShows) {
    // Both none and outOfReach leave the fan list empty. Only the SMC flag tells them apart: none
    // is a reachable SMC with no fans, and outOfReach is an SMC that cannot be read.
    enum class Fans { read, none, outOfReach };
    struct Case {
        const char* name;
        bool running;
        AppState::HelperSilence silence;
        QString en;
        QString zh;
        Fans fans = Fans::read;
    };
    const QString fanless =
        QStringLiteral("See the glowing box on the right! This Mac has no fans: the helper service has none to set, "
                       "and its 92°C thermal failsafe none to force. Kelvane monitors the temperatures all the same; "
                       "there is nothing to install.");
    const QString fanlessZh = QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！这台 Mac 没有风扇：服务没有风扇可调，92°C "
                                             "高温保护也没有风扇可拉满。Kelvane 照常监控温度，无需安装。");
    const Case cases[] = {
        {"no daemon", false, AppState::HelperSilence::none,
         QStringLiteral("See the glowing box on the right! Without the helper service, Kelvane is monitor-only. Click "
                        "Install once to unlock real fan speed control and 92°C thermal failsafe."),
         QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！没装服务时只能看温度；点击「立即安装」授权一次系统密码，"
                        "即可真正控速并启用 92°C 高温保护。")},
        {"running", true, AppState::HelperSilence::none,
         QStringLiteral("See the glowing box on the right! The helper service is running: Kelvane controls the fans "
                        "for real, with its 92°C thermal failsafe armed."),
         QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行：Kelvane 可以真正控速，92°C 高温保护已启用。")},
        {"running, the SMC out of reach", true, AppState::HelperSilence::none,
         QStringLiteral("See the glowing box on the right! The helper service is running, but AppleSMC is out of "
                        "reach: until it is back, Kelvane cannot set the fans and the 92°C thermal failsafe cannot "
                        "act. There is nothing to install."),
         QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行，但无法访问 AppleSMC：在恢复之前，Kelvane "
                        "无法调节风扇，92°C 高温保护也无法生效。无需再安装。"),
         Fans::outOfReach},
        {"busy", false, AppState::HelperSilence::busy,
         QStringLiteral("See the glowing box on the right! The helper service is running but does not serve Kelvane "
                        "now, so Kelvane is monitor-only for the moment; the note below says why. There is nothing to "
                        "install."),
         QStringLiteral("右侧发光框就是「本地风扇调速服务」入口！服务已在运行，但现在没有为 Kelvane 工作，所以暂时只能看温度；"
                        "下方说明原因。无需再安装。")},
        {"no daemon, no fans", false, AppState::HelperSilence::none, fanless, fanlessZh, Fans::none},
        {"running, no fans", true, AppState::HelperSilence::none, fanless, fanlessZh, Fans::none},
    };
    // 92.4 is cut to 92, which is the number every expected text quotes.
    state->setFailsafeTempC(92.4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setHelperRunning(c.running);
        state->setHelperSilence(c.silence);
        state->setSmcOutOfReach(c.fans == Fans::outOfReach);
        // Only the read case supplies a fan; one fan is enough for the texts that assume fans.
        state->setFans(c.fans == Fans::read ? std::vector{makeFan(0, 1200, 6000)} : std::vector<FanSnapshot>{});
        EXPECT_EQ(body(OnboardingStep::helperService, AppLanguage::en), c.en);
        EXPECT_EQ(body(OnboardingStep::helperService, AppLanguage::zhHans), c.zh);
    }
    // Refusing this user is there all the same: the same words as busy.
    state->setFans({makeFan(0, 1200, 6000)});
    state->setHelperRunning(false);
    state->setHelperSilence(AppState::HelperSilence::refused);
    // cases[3] is the busy case. A refused silence with the helper not running must give exactly
    // its English words.
    EXPECT_EQ(body(OnboardingStep::helperService, AppLanguage::en), cases[3].en);
}

// The first step counts what the panel tracks and says what it does not:
// a Mac without fans has none, and what cannot be read (the SMC out of
// reach) is said so, never counted as 0 or "--". The last step's Chinese
// body counts only readings there are; the cooling-mode step promises no
// fan to hear on a Mac without fans.
TEST_F(TourTexts, TheBodiesCountOnlyWhatThereIsAndSayWhatIsNot) {
    // Every case's expected text is this shared opening plus the case's own ending.
    const QString en =
        QStringLiteral("Kelvane stays neatly in your top menu bar. Clicking it opens this compact panel");
    const QString zh = QStringLiteral("Kelvane 静静常驻在你屏幕最上方的菜单栏里（不占程序坞）。点开它就会弹出右侧这块小巧面板");
    const struct {
        const char* name;
        int fans;
        int readings;
        bool smcOutOfReach;
        const char* en;
        const char* zh;
        const char* lastStepZh;
    } cases[] = {
        {"fans and readings", 2, 3, false, ", already tracking your 2 fan(s) and 3 sensor groups.",
         "，已实时识别到你的 2 把风扇与 3 组温度探针。", "查看全部 3 组传感器！"},
        {"a Mac without fans", 0, 3, false, ", already tracking your 3 sensor groups. This Mac has no fans.",
         "，已实时识别到你的 3 组温度探针。这台 Mac 没有风扇。", "查看全部 3 组传感器！"},
        {"no readings", 2, 0, false, ", already tracking your 2 fan(s). No temperature sensors were found.",
         "，已实时识别到你的 2 把风扇。未找到温度探针。", "查看全部传感器！"},
        {"the SMC out of reach", 0, 0, true,
         ". The fans and the temperatures cannot be read: AppleSMC is out of reach.",
         "。无法读取风扇和温度：无法访问 AppleSMC。", "查看全部传感器！"},
        {"the SMC out of reach, readings from the HID services", 0, 1, true,
         ", already tracking your 1 sensor groups. The fans cannot be read: AppleSMC is out of reach.",
         "，已实时识别到你的 1 组温度探针。无法读取风扇：无法访问 AppleSMC。", "查看全部 1 组传感器！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FanList fans;
        for (int i = 0; i < c.fans; ++i) fans.push_back(makeFan(i, 1200, 6000));
        ReadingList readings;
        // All readings share one id. The count therefore reflects the number of readings, not the
        // number of distinct ids.
        for (int i = 0; i < c.readings; ++i) readings.push_back(makeReading("cpu_peak", 60));
        state->setFans(fans);
        state->setSensors(readings);
        state->setSmcOutOfReach(c.smcOutOfReach);
        EXPECT_EQ(body(OnboardingStep::menuBarLocator, AppLanguage::en), en + QString::fromUtf8(c.en));
        EXPECT_EQ(body(OnboardingStep::menuBarLocator, AppLanguage::zhHans), zh + QString::fromUtf8(c.zh));
        EXPECT_TRUE(
            body(OnboardingStep::settingsAndFinish, AppLanguage::zhHans).endsWith(QString::fromUtf8(c.lastStepZh)));
        // Only a Mac without fans is told that there is nothing to hear.
        const bool fanless = c.fans == 0 && !c.smcOutOfReach;
        EXPECT_EQ(body(OnboardingStep::coolingModes, AppLanguage::en).endsWith(QStringLiteral("nothing to hear.")),
                  fanless);
        EXPECT_EQ(body(OnboardingStep::coolingModes, AppLanguage::zhHans).endsWith(QStringLiteral("不会听到风扇响应。")),
                  fanless);
    }
}

// Titles and badges take the language from the L10n they are passed, not from the fixture's state.
// The badge counts the step's position out of four.
TEST_F(TourTexts, TitlesAndBadgesFollowTheLanguage) {
    EXPECT_EQ(stepTitle(OnboardingStep::menuBarLocator, L10n(AppLanguage::en)), QStringLiteral("Welcome to Kelvane"));
    EXPECT_EQ(stepTitle(OnboardingStep::coolingModes, L10n(AppLanguage::zhHans)), QStringLiteral("一键切换温控模式"));
    EXPECT_EQ(stepBadgeText(OnboardingStep::helperService, L10n(AppLanguage::en)), QStringLiteral("STEP 2 OF 4"));
    EXPECT_EQ(stepBadgeText(OnboardingStep::settingsAndFinish, L10n(AppLanguage::zhHans)), QStringLiteral("步骤 4 / 4"));
}

}  // namespace
}  // namespace kelvane::test
