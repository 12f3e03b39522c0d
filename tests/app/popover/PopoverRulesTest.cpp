// The panel's rules without widgets: speeds from a bar's fraction, the
// quick chips, the draft's clamp, the mode badge, which readings become
// chips, and the number texts (never a rounded NaN).
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "curves/FanPreset.hpp"
#include "popover/PopoverRules.hpp"

namespace kelvane::test {
namespace {

using namespace popover;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Each case traces the fraction across the range's span, snaps the result to a multiple of 50 and
// then clamps it into the range; for example, 1350 + 0.5 × 4900 = 3800, which is already a
// multiple of 50. A NaN fraction lands on the start.
TEST(PopoverRules, SpeedForFractionSnapsTo50ThenClamps) {
    struct Case {
        const char* name;
        SpeedRange range;
        double fraction;
        double rpm;
    };
    const Case cases[] = {
        {"shared half", {1350, 6250}, 0.5, 3800},
        {"shared start", {1350, 6250}, 0, 1350},
        {"shared end", {1350, 6250}, 1, 6250},
        // 115.58 × 50 = 5800, lowered to the end that is no multiple of 50.
        {"split end", {1200, 5779}, 1, 5779},
        // 1200 + 0.005 × 5000 = 1225: exactly half-way, away from zero.
        {"half-way rounds up", {1200, 6200}, 0.005, 1250},
        {"just below half-way", {1200, 6200}, 0.0049, 1200},
        // A start that is no multiple of 50 snaps below it, then is raised.
        {"start raised", {1320, 6000}, 0, 1320},
        {"beyond the ends", {1350, 6250}, 1.7, 6250},
        {"before the start", {1350, 6250}, -0.4, 1350},
        {"not a number", {1350, 6250}, kNaN, 1350},
        // A span of 1 RPM or less counts as 1.
        {"no span", {2000, 2000}, 1, 2000},
    };
    for (const Case& c : cases) {
        // Labels each case so a failure names the row that broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speedForFraction(c.fraction, c.range), c.rpm);
    }
    // A reversed range still reports a span of 1, so callers never divide by zero.
    EXPECT_EQ((SpeedRange{3000, 2999}).span(), 1);
}

// The fraction is (rpm − min) / span, held to 0…1: (3000 − 1000) / 4000 = 0.5. NaN gives 0,
// infinity gives 1, and a zero-width range gives (2000 − 2000) / 1 = 0.
TEST(PopoverRules, FractionOfASpeedStaysWithinTheBar) {
    const SpeedRange range{1000, 5000};
    EXPECT_EQ(fractionOf(3000, range), 0.5);
    EXPECT_EQ(fractionOf(500, range), 0);
    EXPECT_EQ(fractionOf(9000, range), 1);
    EXPECT_EQ(fractionOf(kNaN, range), 0);
    EXPECT_EQ(fractionOf(kInf, range), 1);
    EXPECT_EQ(fractionOf(2000, SpeedRange{2000, 2000}), 0);
}

// The draft is first raised to lo and then lowered to hi. With lo 4000 and hi 3500, 3000 becomes
// 4000 and then 3500. A NaN draft comes out as lo.
TEST(PopoverRules, DraftClampRaisesFirstAndLetsTheTopWin) {
    EXPECT_EQ(clampDraft(7000, 1350, 6250), 6250);
    EXPECT_EQ(clampDraft(1200, 1350, 6250), 1350);
    EXPECT_EQ(clampDraft(3000, 1350, 6250), 3000);
    // lo above hi: hi wins.
    EXPECT_EQ(clampDraft(3000, 4000, 3500), 3500);
    EXPECT_EQ(clampDraft(kNaN, 1350, 6250), 1350);
}

// Each row fixes the exact chips, in ascending order and inside the range, so any change to the
// spacing or count rule shows as a mismatch here.
TEST(PopoverRules, QuickChipsFollowTheRange) {
    struct Case {
        double lo, hi;
        std::vector<double> chips;
    };
    const Case cases[] = {
        {1350, 6250, {2000, 3600, 5600}},
        {1200, 5700, {2000, 3300, 5100}},
        {2500, 6000, {2500, 4100, 6000}},
        // 2000 and 2200 lie exactly 200 apart: both stay.
        {1000, 3600, {2000, 2200, 3400}},
        {1800, 2100, {2000}},
        // Above 2000 the first chip is the range's start; the third lands
        // on the end, exactly 200 away, and stays.
        {2100, 2300, {2100, 2300}},
        {2100, 2250, {2100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + "..." + std::to_string(c.hi));
        EXPECT_EQ(quickRpmChips(c.lo, c.hi), c.chips);
    }
}

// A chip lights only when the gentle-preset flag is set and the speed is strictly less than 40 RPM
// from the chip: 39 away lights, 40 away does not, and an exact match with the flag off stays
// dark.
TEST(PopoverRules, AChipLightsWithinFortyRPMOnlyUnderTheGentlePreset) {
    EXPECT_TRUE(chipLit(3600, 3639, true));
    EXPECT_TRUE(chipLit(3600, 3561, true));
    EXPECT_FALSE(chipLit(3600, 3640, true));
    EXPECT_FALSE(chipLit(3600, 3600, false));
}

// Gives the preset a fresh random id and the given mode, leaving every other field at its default.
FanPreset presetWith(PresetMode mode) {
    FanPreset preset;
    preset.id = Uuid::random();
    preset.mode = std::move(mode);
    return preset;
}

// The cases show a precedence: the failsafe beats a refusal, a refusal beats split mode, and split
// mode beats the preset's own mode. Each case is checked in both English and Simplified Chinese.
TEST(PopoverRules, TheBadgeNamesTheModeAfterTheFailsafeAndARefusal) {
    const FanPreset constant = presetWith(PresetMode::constantRPM(3000));
    const FanPreset curve = presetWith(PresetMode::sensorCurve("cpu_peak", {}));
    const FanPreset full = presetWith(PresetMode::fullBlast());
    const FanPreset automatic = presetWith(PresetMode::automatic());
    struct Case {
        bool emergency;
        bool refused;
        // A reference is enough because the presets outlive the case table.
        const FanPreset& preset;
        bool split;
        const char* en;
        const char* zh;
    };
    const Case cases[] = {
        {true, false, automatic, false, "Failsafe", "高温熔断"},
        {true, true, constant, true, "Failsafe", "高温熔断"},
        {false, true, full, false, "Not Applied", "未生效"},
        {false, true, constant, true, "Not Applied", "未生效"},
        {false, false, constant, true, "Split", "独立调速"},
        {false, false, constant, false, "Constant", "恒定常转"},
        {false, false, curve, true, "Curve", "曲线控温"},
        {false, false, full, false, "Max", "全速"},
        {false, false, automatic, false, "Auto", "系统自动"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.en);
        EXPECT_EQ(fanStatusBadgeText(c.emergency, c.refused, c.preset, c.split, L10n(AppLanguage::en)),
                  QString::fromUtf8(c.en));
        EXPECT_EQ(fanStatusBadgeText(c.emergency, c.refused, c.preset, c.split, L10n(AppLanguage::zhHans)),
                  QString::fromUtf8(c.zh));
    }
}

// Keeps the readings' order, so the comparisons below also check chip order.
std::vector<std::string> ids(const std::vector<TemperatureReading>& readings) {
    std::vector<std::string> result;
    for (const auto& reading : readings) result.push_back(reading.id);
    return result;
}

// When any of cpu_peak, gpu_avg, ssd_temp or battery_temp is present, only those show, in that
// fixed order, and other sensors such as soc_die are dropped. Otherwise the first four readings
// show in their input order. An empty input gives no chips.
TEST(PopoverRules, ChipReadingsPreferTheFourKeySensors) {
    const auto r = [](const char* id) { return makeReading(id, 50); };
    struct Case {
        const char* name;
        std::vector<TemperatureReading> sensors;
        std::vector<std::string> chips;
    };
    const Case cases[] = {
        {"cpu, gpu, soc", {r("cpu_peak"), r("gpu_avg"), r("soc_die")}, {"cpu_peak", "gpu_avg"}},
        {"battery before cpu", {r("battery_temp"), r("cpu_peak")}, {"cpu_peak", "battery_temp"}},
        {"none preferred", {r("soc_die"), r("wifi_temp")}, {"soc_die", "wifi_temp"}},
        {"six others", {r("a"), r("b"), r("c"), r("d"), r("e"), r("f")}, {"a", "b", "c", "d"}},
        {"all four and more", {r("x"), r("ssd_temp"), r("battery_temp"), r("gpu_avg"), r("cpu_peak")},
         {"cpu_peak", "gpu_avg", "ssd_temp", "battery_temp"}},
        {"no readings", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(chipReadings(c.sensors)), c.chips);
    }
}

// Below 60 minutes the count is in minutes (59 → 59m). From 60 up it is whole hours with a plus
// (60 → 1h+, 150 → 2h+).
TEST(PopoverRules, ProbeReadyMessageCountsMinutesThenHours) {
    const L10n en(AppLanguage::en);
    const L10n zh(AppLanguage::zhHans);
    EXPECT_EQ(probeReadyMessage(45, en), QStringLiteral("Probe ready · 45m logged"));
    EXPECT_EQ(probeReadyMessage(45, zh), QStringLiteral("温度探针已记录 45 分钟 走势"));
    EXPECT_EQ(probeReadyMessage(150, en), QStringLiteral("Probe ready · 2h+ logged"));
    EXPECT_EQ(probeReadyMessage(60, zh), QStringLiteral("温度探针已记录 1h+ 走势"));
    EXPECT_EQ(probeReadyMessage(59, en), QStringLiteral("Probe ready · 59m logged"));
}

// The limit loses its fraction; a daemon that is there but silent (busy, or
// refusing this user) is not "not installed"; one on a Mac without fans
// arms nothing.
TEST(PopoverRules, HelperTooltipSaysWhatTheDaemonDoes) {
    // A running helper with noFans reports the missing fans instead of the failsafe. A helper that
    // is not running is monitor-only whatever noFans says. Present-but-stopped differs from not
    // installed only in the Chinese text.
    const struct {
        bool running;
        bool present;
        bool noFans;
        double limit;
        AppLanguage language;
        const char* expected;
    } cases[] = {
        {true, true, false, 92, AppLanguage::en, "Helper active · 92°C failsafe armed"},
        {true, true, false, 92.9, AppLanguage::en, "Helper active · 92°C failsafe armed"},
        {true, true, false, 92.9, AppLanguage::zhHans, "本地风扇服务运行中 · 高温熔断阈值 92°C"},
        {true, true, false, kNaN, AppLanguage::en, "Helper active · --°C failsafe armed"},
        {false, false, false, 92, AppLanguage::en, "Monitor-only mode"},
        {false, false, false, 92, AppLanguage::zhHans, "未安装本地调速服务，当前仅监控温度"},
        {false, true, false, 92, AppLanguage::en, "Monitor-only mode"},
        {false, true, false, 92, AppLanguage::zhHans, "本地风扇服务在运行，但当前仅监控温度"},
        {true, true, true, 92, AppLanguage::en, "Helper active · this Mac has no fans"},
        {true, true, true, 92, AppLanguage::zhHans, "本地风扇服务运行中 · 本机没有风扇"},
        {false, false, true, 92, AppLanguage::zhHans, "未安装本地调速服务，当前仅监控温度"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(helperStatusToolTip(c.running, c.present, c.noFans, c.limit, L10n(c.language)),
                  QString::fromUtf8(c.expected));
    }
}

// 46.5 rounds away from zero to 47 and 61.25 to 61.3. NaN and both infinities show as dashes in
// both formats.
TEST(PopoverRules, TemperaturesRoundHalvesAwayAndShowNaNAsDashes) {
    EXPECT_EQ(wholeDegrees(46.5), QStringLiteral("47°"));
    EXPECT_EQ(wholeDegrees(64.2), QStringLiteral("64°"));
    EXPECT_EQ(tenthDegrees(61.25), QStringLiteral("61.3°"));
    for (double bad : {kNaN, kInf, -kInf}) {
        EXPECT_EQ(wholeDegrees(bad), QStringLiteral("--"));
        EXPECT_EQ(tenthDegrees(bad), QStringLiteral("--"));
    }
}

TEST(PopoverRules, FanRowValuesPickTheDraftTheRangeAndIdle) {
    // The last argument is the current speed; targetRPM is set separately, so the test can tell
    // the shown value comes from the target and not the current speed.
    FanSnapshot fan = makeFan(1, 1200, 5779, FanMode::manual, 2950);
    fan.targetRPM = 3000;
    const SpeedRange shared{1350, 6250};
    DraftView drafts;

    // Manual, no drag: the target is shown; the range is the shared one.
    FanRowValues v = fanRowValues(fan, false, shared, drafts);
    EXPECT_FALSE(v.draft);
    EXPECT_EQ(v.shownRPM, 3000);
    EXPECT_EQ(v.range.min, 1350);
    EXPECT_FALSE(v.idle);

    // A shared drag moves every fan's row.
    drafts.isDraggingSlider = true;
    drafts.sliderDraftRPM = 4000;
    v = fanRowValues(fan, false, shared, drafts);
    EXPECT_EQ(v.draft, 4000);
    // The shared span is 6250 − 1350 = 4900, so 4000 sits at 2650 / 4900 of the bar; the result is
    // a quotient, hence the double comparison.
    EXPECT_DOUBLE_EQ(v.shownFraction, (4000 - 1350) / 4900.0);

    // Split: only the dragged fan has a draft, starting from its target.
    drafts = {};
    // No splitDraftRPMs entry exists yet for fan 1, so its draft falls back to targetRPM 3000, and
    // the range switches to the fan's own 1200…5779.
    drafts.draggingFanID = 1;
    v = fanRowValues(fan, true, shared, drafts);
    EXPECT_EQ(v.draft, 3000);
    EXPECT_EQ(v.range.max, 5779);
    drafts.splitDraftRPMs[1] = 5000;
    EXPECT_EQ(fanRowValues(fan, true, shared, drafts).draft, 5000);
    // Dragging another fan's id leaves this fan with no draft.
    drafts.draggingFanID = 0;
    EXPECT_FALSE(fanRowValues(fan, true, shared, drafts).draft);

    // A stopped automatic fan is idle until a draft exists.
    FanSnapshot stopped = makeFan(0, 1200, 6000, FanMode::auto_, 0);
    // A stopped automatic fan with no drag counts as idle; any shared drag clears idle.
    EXPECT_TRUE(fanRowValues(stopped, false, shared, {}).idle);
    DraftView dragging;
    dragging.isDraggingSlider = true;
    EXPECT_FALSE(fanRowValues(stopped, false, shared, dragging).idle);
    // A speed that is not a number is no idle fan and fills nothing.
    FanSnapshot unread = makeFan(0, 1200, 6000, FanMode::auto_, kNaN);
    EXPECT_FALSE(fanRowValues(unread, false, shared, {}).idle);
    EXPECT_EQ(fanRowValues(unread, false, shared, {}).actualFraction, 0);
}

}  // namespace
}  // namespace kelvane::test
