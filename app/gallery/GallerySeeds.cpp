/*
 * Builds fixed data for gallery states and benchmarks: thermal histories computed from a
 * closed-form temperature curve, and a machine of two fans and ten readings. That machine is
 * served by a HardwareReader that returns the same lists on every read. historyBuckets derives
 * minute and archive buckets from the curve as of a given instant, and seedHistory pushes them
 * into a state's store and raises its history revision. publishHardware is meant to run before
 * seedHistory, so the seed replaces the sample that publishing records.
 */
#include "gallery/GallerySeeds.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <numbers>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "history/HistoryTime.hpp"
#include "installer/HelperInstallerError.hpp"
#include "state/AppState.hpp"
#include "state/HardwareReader.hpp"
#include "state/StateMessages.hpp"

namespace kelvane::gallery {

namespace {

// Seconds in a minute; bucket timestamps are whole seconds.
constexpr std::int64_t kMinute = 60;

// The CPU temperature at a time: a daily swing, slower and faster ripples,
// and a 50-minute load burst every 9.5 hours, so every colour band shows.
double cpuAt(double t) {
    // The ripples have periods of one day, 90 minutes and 13 minutes. Where all three sines are 0
    // the curve sits at 50 °C, and together they move it by at most 7 + 3.2 + 1.4 = 11.6.
    constexpr double tau = 2 * std::numbers::pi;
    double c = 50 + 7 * std::sin(tau * t / 86400 - 1.2) + 3.2 * std::sin(tau * t / 5400) +
               1.4 * std::sin(tau * t / 780);
    // The phase runs from 0 to 1 over each 34200-second period. The burst covers its first 9%,
    // about 3078 seconds, as a half sine that adds 26 at phase 0.045 and nothing at either end.
    const double phase = std::fmod(t, 34200.0) / 34200.0;
    if (phase < 0.09) c += 26 * std::sin(std::numbers::pi * phase / 0.09);
    return c;
}

ThermalHistoryBucket bucketAt(std::int64_t timestamp, int spanSeconds) {
    const double c = cpuAt(static_cast<double>(timestamp));
    // Fan speed follows the temperature linearly and is clamped: 60 °C gives 1300 + 75 × 20 = 2800
    // RPM, 100 °C reaches 5800, and anything below about 38.7 °C stays at 1200.
    const double rpm = std::clamp(1300 + 75 * (c - 40), 1200.0, 5800.0);
    // The keys match the first seven IDs of standardReadings, so those sensors have history and
    // the other three do not.
    const std::map<std::string, double> sensors = {
        {"cpu_peak", c},
        {"cpu_avg", c - 3.5},
        {"gpu_avg", c - 6.2},
        {"soc_die", c - 4.1},
        {"memory_avg", c - 7.4},
        {"ssd_temp", 33 + 0.2 * (c - 40)},
        {"battery_temp", 30 + 0.1 * (c - 40)},
    };
    // The peak margin widens from 1.8 to 4.6 past 68 °C, which the curve reaches only inside a
    // burst, since without one it tops out at 61.6.
    return ThermalHistoryBucket(timestamp, spanSeconds, c, c + (c > 68 ? 4.6 : 1.8), c - 2.2, rpm, sensors);
}

// Minute buckets of the last `minutes` minutes, leaving out those whose age
// in hours lies in one of `gaps` ([from, to)).
std::vector<ThermalHistoryBucket> minuteBuckets(std::int64_t nowMinute, int minutes,
                                                const std::vector<std::pair<double, double>>& gaps = {}) {
    std::vector<ThermalHistoryBucket> buckets;
    // i is the age in minutes and counts down, so the buckets come out oldest first, each starting
    // at nowMinute − 60·i.
    for (int i = minutes - 1; i >= 0; --i) {
        const double age = i / 60.0;
        // A gap {3.0, 4.2} drops ages 180 to 251 minutes (72 buckets); {7.0, 13.5} drops 420 to
        // 809 (390 buckets).
        const bool asleep =
            std::any_of(gaps.begin(), gaps.end(), [age](const auto& gap) { return age >= gap.first && age < gap.second; });
        if (!asleep) buckets.push_back(bucketAt(nowMinute - i * kMinute, 60));
    }
    return buckets;
}

class SeededHardware final : public HardwareReader {
public:
    SeededHardware(std::vector<FanSnapshot> fans, std::vector<TemperatureReading> readings)
        : fans_(std::move(fans)), readings_(std::move(readings)) {}
    bool hasSMC() const override { return true; }
    std::vector<FanSnapshot> readFans() override { return fans_; }
    std::vector<TemperatureReading> readAllSensors() override { return readings_; }

private:
    // Const copies taken at construction, so every read returns the same lists.
    const std::vector<FanSnapshot> fans_;
    const std::vector<TemperatureReading> readings_;
};

FanSnapshot fan(int id, double rpm) {
    FanSnapshot snapshot;
    snapshot.id = id;
    snapshot.name = "Fan " + std::to_string(id);
    snapshot.actualRPM = rpm;
    snapshot.minRPM = 1200;
    snapshot.maxRPM = 5779;
    // The target equals the actual speed, so the fan reads as settled.
    snapshot.targetRPM = rpm;
    snapshot.mode = FanMode::auto_;
    snapshot.modeKey = "F" + std::to_string(id) + "Md";
    return snapshot;
}

}  // namespace

const std::vector<HistorySeed>& historySeeds() {
    static const std::vector<HistorySeed> list = {HistorySeed::empty, HistorySeed::oneHour, HistorySeed::dayWithGaps,
                                                  HistorySeed::sevenDays};
    return list;
}

QString historySeedName(HistorySeed seed) {
    switch (seed) {
        case HistorySeed::empty: return QStringLiteral("empty");
        case HistorySeed::oneHour: return QStringLiteral("1h");
        case HistorySeed::dayWithGaps: return QStringLiteral("day-gaps");
        case HistorySeed::sevenDays: return QStringLiteral("7d");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

ThermalDemoHistory historyBuckets(HistorySeed seed, std::chrono::system_clock::time_point now) {
    // Every bucket counts back from this minute start, so all seeds for one instant line up.
    const std::int64_t nowMinute = history_time::minuteStart(now);
    ThermalDemoHistory history;
    switch (seed) {
        case HistorySeed::empty:
            break;
        case HistorySeed::oneHour:
            history.minute = minuteBuckets(nowMinute, 60);
            break;
        case HistorySeed::dayWithGaps:
            // A full minute store with two holes, a short one and one of six and a half hours.
            history.minute = minuteBuckets(nowMinute, ThermalHistoryStore::maxMinuteBuckets,
                                           {{3.0, 4.2}, {7.0, 13.5}});
            break;
        case HistorySeed::sevenDays: {
            history.minute = minuteBuckets(nowMinute, ThermalHistoryStore::maxMinuteBuckets);
            // Quarter hours up to the oldest minute bucket, as many as the store keeps.
            const std::int64_t oldestMinute = nowMinute - (ThermalHistoryStore::maxMinuteBuckets - 1) * kMinute;
            // For positive timestamps, integer division floors the oldest minute to the start of
            // its archive bucket, and one more bucket is then taken off. For example, with the
            // oldest minute 300 s into a bucket starting at Q, the newest archive bucket covers Q
            // − span to Q. So it never reaches into the minute buckets.
            const std::int64_t lastQuarter =
                (oldestMinute / ThermalHistoryStore::archiveBucketSeconds - 1) * ThermalHistoryStore::archiveBucketSeconds;
            // k counts down so the archive buckets, like the minute buckets, go oldest first,
            // maxArchiveBuckets of them stepping back from lastQuarter.
            for (int k = ThermalHistoryStore::maxArchiveBuckets - 1; k >= 0; --k)
                history.archive.push_back(
                    bucketAt(lastQuarter - k * ThermalHistoryStore::archiveBucketSeconds,
                             ThermalHistoryStore::archiveBucketSeconds));
            break;
        }
    }
    return history;
}

void seedHistory(AppState& state, HistorySeed seed) {
    // Uses the state's own clock, which is galleryNow() for states from makeState, so the seed
    // lines up with the views' idea of now.
    ThermalDemoHistory history = historyBuckets(seed, state.now());
    state.historyStore().replaceBucketsForPreview(std::move(history.minute), std::move(history.archive));
    // Raising the revision by one signals that the store's contents changed.
    state.setHistoryRevision(state.historyRevision() + 1);
}

std::vector<FanSnapshot> standardFans() {
    // Ids 0 and 1 at slightly different speeds, so the two fans stay distinguishable.
    return {fan(0, 2360), fan(1, 2480)};
}

std::vector<TemperatureReading> standardReadings() {
    return {
        {"cpu_peak", "CPU Peak", SensorCategory::cpu, 64.2, 12},
        {"cpu_avg", "CPU Average", SensorCategory::cpu, 58.7, 12},
        {"gpu_avg", "GPU Core", SensorCategory::gpu, 52.3, 4},
        {"soc_die", "SoC / PMU Die", SensorCategory::soc, 57.9, 3},
        {"memory_avg", "Unified Memory", SensorCategory::memory, 49.6, 2},
        {"ssd_temp", "SSD / NAND", SensorCategory::storage, 38.2, 2},
        {"battery_temp", "Battery", SensorCategory::battery, 31.5, 3},
        {"power_supply", "Power Supply", SensorCategory::power, 44.0, 1},
        {"wifi_temp", "Wi-Fi Module", SensorCategory::wireless, 40.1, 1},
        {"enclosure_temp", "Chassis / Palm Rest", SensorCategory::enclosure, 33.4, 2},
    };
}

std::shared_ptr<HardwareReader> seededHardware(std::vector<FanSnapshot> fans, std::vector<TemperatureReading> readings) {
    return std::make_shared<SeededHardware>(std::move(fans), std::move(readings));
}

void publishHardware(AppState& state) {
    // One read is requested, and publication needs the event loop, so the loop is pumped in 10 ms
    // slices until the state reports published telemetry or 30 s pass.
    state.refreshHardwareOnce();
    QElapsedTimer timer;
    timer.start();
    while (!state.hasPublishedInitialTelemetry() && timer.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // On timeout only a message is printed; the caller goes on and draws whatever the state holds.
    if (!state.hasPublishedInitialTelemetry()) std::fprintf(stderr, "kelvane-gallery: the hardware was not published\n");
}

BilingualText controlLadenInstallFailure() {
    // The installer error built from this fixed message is passed through
    // StateMessages::serviceFailed for the install action, and only its shown text is kept.
    const auto failure = HelperInstallerError::executionFailed(
        "cp: cannot create regular file '/Library/Application Support/Kel\x1b]0;\x07vane\x1b[31m/.kelvane-helper."
        "Xk3v9Q': Permission denied\nNothing was installed.");
    return StateMessages::serviceFailed(StateMessages::ServiceAction::install, std::make_exception_ptr(failure)).shown;
}

}  // namespace kelvane::gallery
