/*
 * Pure helpers for the popover that turn fan speeds, bar positions, drafts and sensor lists into
 * the numbers and strings its widgets show. Speed rounding and clamping go through
 * `speedForFraction`, `fractionOf` and `clampDraft`, and `fanRowValues` combines a fan snapshot
 * with the panel's drag drafts into one row's values. The text helpers pick a localized string
 * from flags in a fixed order of precedence. None of these functions keep state, so they can be
 * called in any order.
 */
#include "popover/PopoverRules.hpp"

#include <algorithm>
#include <cmath>

#include "curves/FanPreset.hpp"
#include "text/NumberFormat.hpp"

namespace kelvane::popover {

namespace {

double rounded(double value) {
    return NumberFormat::roundedHalfAway(value);
}

}  // namespace

double speedForFraction(double fraction, const SpeedRange& range) {
    const double p = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Worked example for range 1200...6000: fraction 0.01 gives 1248, 1248/50 = 24.96 rounds to
    // 25, so 1250. With max 5990, fraction 1 gives 5990/50 = 119.8, which rounds to 120, so 6000,
    // and the next lines lower it back to 5990.
    double rpm = rounded((range.min + p * range.span()) / 50) * 50;
    if (rpm < range.min) rpm = range.min;
    if (rpm > range.max) rpm = range.max;
    return rpm;
}

double fractionOf(double rpm, const SpeedRange& range) {
    // `span()` is never below 1, so a range with min equal to max divides by 1 rather than 0.
    // Example: rpm 3600 in 1200...6000 gives 2400/4800 = 0.5.
    const double fraction = (rpm - range.min) / range.span();
    if (!(fraction > 0)) return 0;  // NaN too
    return std::min(fraction, 1.0);
}

double clampDraft(double value, double lo, double hi) {
    double v = value;
    // Example: lo 3000, hi 2000, value 2500: 2500 is not above 3000, so v becomes 3000, and then
    // hi wins, giving 2000.
    if (!(v > lo)) v = lo;  // NaN too
    if (hi < v) v = hi;
    return v;
}

// Example for lo 1200, hi 6000: c1 = 2000; c2 = 7200 × 0.48 / 100 = 34.56, rounded to 35, so 3500;
// c3 = 53.28, rounded to 53, so 5300. The result is {2000, 3500, 5300}.
std::vector<double> quickRpmChips(double lo, double hi) {
    const double c1 = rounded(std::min(std::max(lo, 2000.0), hi));
    const double c2 = rounded(std::min(std::max(rounded((lo + hi) * 0.48 / 100) * 100, lo), hi));
    const double c3 = rounded(std::min(std::max(std::min(rounded((lo + hi) * 0.74 / 100) * 100, hi), lo), hi));
    std::vector<double> chips{c1};
    const auto farFromAll = [&chips](double value) {
        return std::all_of(chips.begin(), chips.end(), [value](double c) { return std::abs(c - value) >= 200; });
    };
    // A chip within 200 RPM of one already kept is dropped. For lo 1800, hi 2200: c2 = 1900 is
    // only 100 from c1 = 2000, so it is dropped. c3 is lowered to 2200, which is exactly 200 from
    // 2000, so it is kept, giving {2000, 2200}.
    if (std::abs(c2 - c1) >= 200) chips.push_back(c2);
    // c3 is checked against every chip kept so far, so it is only compared with c2 when c2
    // survived.
    if (farFromAll(c3)) chips.push_back(c3);
    return chips;
}

bool chipLit(double chip, double draft, bool gentleActive) {
    // A chip only lights while gentle control is active, and only when the draft is strictly
    // closer than 40 RPM to it.
    return gentleActive && std::abs(draft - chip) < kChipLitDistance;
}

QString fanStatusBadgeText(bool emergencyActive, bool presetRefused, const FanPreset& activePreset,
                           bool independentFanControl, const L10n& l10n) {
    if (emergencyActive) return l10n.t(QStringLiteral("高温熔断"), QStringLiteral("Failsafe"));
    if (presetRefused) return l10n.t(QStringLiteral("未生效"), QStringLiteral("Not Applied"));
    const PresetMode& mode = activePreset.mode;
    // A constant-speed preset reads as "Split" when fans are controlled independently. Any mode
    // other than the three checked here falls through to the automatic label.
    if (mode.is<PresetMode::ConstantRPM>()) {
        if (independentFanControl) return l10n.t(QStringLiteral("独立调速"), QStringLiteral("Split"));
        return l10n.t(QStringLiteral("恒定常转"), QStringLiteral("Constant"));
    }
    if (mode.is<PresetMode::SensorCurve>()) return l10n.t(QStringLiteral("曲线控温"), QStringLiteral("Curve"));
    if (mode.is<PresetMode::FullBlast>()) return l10n.t(QStringLiteral("全速"), QStringLiteral("Max"));
    return l10n.t(QStringLiteral("系统自动"), QStringLiteral("Auto"));
}

FanRowValues fanRowValues(const FanSnapshot& fan, bool split, const SpeedRange& sharedRange, const DraftView& drafts) {
    FanRowValues values;
    values.split = split;
    values.range = split ? SpeedRange{fan.safeMinRPM(), fan.safeMaxRPM()} : sharedRange;
    if (split) {
        // In split mode a row takes a draft only while this very fan is being dragged. Without a
        // stored split draft it falls back to the fan's target.
        if (drafts.draggingFanID == fan.id) {
            const auto entry = drafts.splitDraftRPMs.find(fan.id);
            values.draft = entry != drafts.splitDraftRPMs.end() ? entry->second : fan.targetRPM;
        }
    } else if (drafts.isDraggingSlider) {
        values.draft = drafts.sliderDraftRPM;
    }
    values.manual = isManual(fan.mode);
    // Precedence: a draft, else a manual fan's target, else the measured speed.
    values.shownRPM = values.draft ? *values.draft : values.manual ? fan.targetRPM : fan.actualRPM;
    // A fan with a draft never counts as idle. A NaN actual speed is not idle either, since the
    // comparison is false.
    values.idle = !values.draft && fan.actualRPM < kIdleRPM;
    values.actualFraction = fractionOf(fan.actualRPM, values.range);
    values.shownFraction = fractionOf(values.shownRPM, values.range);
    values.actualKnown = std::isfinite(fan.actualRPM);
    values.shownKnown = std::isfinite(values.shownRPM);
    return values;
}

std::vector<TemperatureReading> chipReadings(const std::vector<TemperatureReading>& sensors) {
    static const char* const preferred[] = {"cpu_peak", "gpu_avg", "ssd_temp", "battery_temp"};
    std::vector<TemperatureReading> chips;
    for (const char* id : preferred) {
        const auto found =
            std::find_if(sensors.begin(), sensors.end(), [id](const TemperatureReading& r) { return r.id == id; });
        if (found != sensors.end()) chips.push_back(*found);
    }
    // When none of the preferred ids is present, the first four readings are used in sensor order
    // (fewer if there are fewer, none if the list is empty).
    if (chips.empty()) chips.assign(sensors.begin(), sensors.begin() + std::min<std::ptrdiff_t>(4, std::ssize(sensors)));
    return chips;
}

QString probeReadyMessage(int recordedMinutes, const L10n& l10n) {
    const QString duration =
        recordedMinutes < 60
            ? QString::number(recordedMinutes) + l10n.t(QStringLiteral(" 分钟"), QStringLiteral("m"))
            : QString::number(recordedMinutes / 60) + QStringLiteral("h+");
    return l10n.t(QStringLiteral("温度探针已记录 ") + duration + QStringLiteral(" 走势"),
                  QStringLiteral("Probe ready · ") + duration + QStringLiteral(" logged"));
}

QString helperStatusToolTip(bool helperRunning, bool helperPresent, bool hasNoFans, double failsafeTempC,
                            const L10n& l10n) {
    // A daemon that is present but not running is checked first, so it gets its own wording rather
    // than the not-installed one.
    if (!helperRunning && helperPresent)
        return l10n.t(QStringLiteral("本地风扇服务在运行，但当前仅监控温度"), QStringLiteral("Monitor-only mode"));
    if (!helperRunning)
        return l10n.t(QStringLiteral("未安装本地调速服务，当前仅监控温度"), QStringLiteral("Monitor-only mode"));
    if (hasNoFans)
        return l10n.t(QStringLiteral("本地风扇服务运行中 · 本机没有风扇"), QStringLiteral("Helper active · this Mac has no fans"));
    const std::optional<int> limit = NumberFormat::truncatedInt(failsafeTempC);
    // The failsafe threshold is truncated to whole degrees, and the placeholder is used when
    // truncation yields no value.
    const QString n = limit ? QString::number(*limit) : NumberFormat::kNoValue;
    return l10n.t(QStringLiteral("本地风扇服务运行中 · 高温熔断阈值 ") + n + QStringLiteral("°C"),
                  QStringLiteral("Helper active · ") + n + QStringLiteral("°C failsafe armed"));
}

QString wholeDegrees(double celsius) {
    // Non-finite input returns the placeholder without the degree sign.
    if (!std::isfinite(celsius)) return NumberFormat::kNoValue;
    return NumberFormat::whole(celsius) + QStringLiteral("°");
}

QString tenthDegrees(double celsius) {
    if (!std::isfinite(celsius)) return NumberFormat::kNoValue;
    return NumberFormat::oneDecimal(celsius) + QStringLiteral("°");
}

}  // namespace kelvane::popover
