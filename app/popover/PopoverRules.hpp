#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>

#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"
#include "text/L10n.hpp"

namespace kelvane {

struct FanPreset;

// The panel's rules that need no widget: speeds from a fan bar, the quick
// chips, the texts that depend on numbers, and which readings become chips.
namespace popover {

// A speed range in RPM; its span is never less than 1.
struct SpeedRange {
    double min = 0;
    double max = 0;
    double span() const { return max - min > 1 ? max - min : 1; }
};

// The speed a bar's fraction asks for: min + fraction × span, rounded to a
// multiple of 50 RPM (halves away from zero), then raised to min and lowered
// to max, so a range end need not be a multiple of 50.
double speedForFraction(double fraction, const SpeedRange& range);
// Where `rpm` lies in the range, 0...1; 0 for a value that is not a number.
double fractionOf(double rpm, const SpeedRange& range);

// The draft limited to lo...hi: raised to lo when at or below it, then
// lowered to hi when above it (hi wins when lo exceeds it). A draft that is
// not a number becomes lo.
double clampDraft(double value, double lo, double hi);

// The quick constant speeds offered for the range lo...hi: one to three, in
// display order.
std::vector<double> quickRpmChips(double lo, double hi);
// Whether a chip shows as the current speed.
constexpr double kChipLitDistance = 40;
bool chipLit(double chip, double draft, bool gentleActive);

// The fan-speed header's badge: the failsafe, else a preset the daemon
// refused (chosen but not applied), else the active preset's mode.
QString fanStatusBadgeText(bool emergencyActive, bool presetRefused, const FanPreset& activePreset,
                           bool independentFanControl, const L10n& l10n);

// The drafts of the panel that a fan's row reads.
struct DraftView {
    double sliderDraftRPM = 2400;
    bool isDraggingSlider = false;
    std::optional<int> draggingFanID;
    std::map<int, double> splitDraftRPMs;
};

// What one fan's row or cell shows.
struct FanRowValues {
    bool split = false;
    SpeedRange range;
    std::optional<double> draft;
    double shownRPM = 0;
    bool idle = false;
    double actualFraction = 0;
    double shownFraction = 0;
    bool manual = false;
    // Whether the fan's actual speed, and the shown speed, could be read (are numbers).
    bool actualKnown = true;
    bool shownKnown = true;
};
// Split mode uses the fan's own safe range, shared mode `sharedRange`.
FanRowValues fanRowValues(const FanSnapshot& fan, bool split, const SpeedRange& sharedRange, const DraftView& drafts);
// Below this a fan counts as stopped.
constexpr double kIdleRPM = 50;
// A manual fan shows its target beside the actual speed beyond this difference.
constexpr double kTargetArrowRPM = 80;

// Up to four readings for the chips: the CPU peak, GPU, SSD and battery in
// that order when present, else the first four readings.
std::vector<TemperatureReading> chipReadings(const std::vector<TemperatureReading>& sensors);

// "Probe ready · 45m logged" / "温度探针已记录 2h+ 走势".
QString probeReadyMessage(int recordedMinutes, const L10n& l10n);

// The footer status tooltip. A daemon that is there but does not answer (busy,
// or refusing this user) is not called missing; one on a Mac without fans
// has no failsafe to arm.
QString helperStatusToolTip(bool helperRunning, bool helperPresent, bool hasNoFans, double failsafeTempC,
                            const L10n& l10n);

// A temperature as the chips show it ("64°"), and as the list does ("64.2°");
// "--" when it is not a number.
QString wholeDegrees(double celsius);
QString tenthDegrees(double celsius);

}  // namespace popover

}  // namespace kelvane
