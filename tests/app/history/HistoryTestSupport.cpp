/*
 * Builds the history tests' fixtures. HistoryRig starts a real AppState on a fake machine with one
 * automatic fan, waits for its startup refresh and then empties the history, so later setHistory
 * calls decide every bucket the views see. setHistory swaps the store's buckets and raises the
 * revision so the state carries a new history revision. bucket and the two local-time helpers
 * build inputs and expected texts, and PaintCounter watches one widget's paint events.
 */
#include "HistoryTestSupport.hpp"

#include <QPaintEvent>

#include "history/HistoryTime.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {

HistoryRig::HistoryRig(std::vector<TemperatureReading> readings) {
    rig.settings->setValue(SettingsKeys::hasCompletedOnboarding, true);
    rig.hardware->setFans({makeFan(0, 1200, 5779, FanMode::auto_, 2300)});
    rig.hardware->setReadings(std::move(readings));
    state = rig.make();
    rig.waitForStartupRefresh(*state);
    setHistory({});
}

double HistoryRig::now() const {
    return history_time::seconds(rig.clock->now());
}

double HistoryRig::windowStart(ThermalHistoryRange range) const {
    return history_time::windowEnd(rig.clock->now()) - durationSeconds(range);
}

void HistoryRig::setHistory(std::vector<ThermalHistoryBucket> minute, std::vector<ThermalHistoryBucket> archive) {
    state->historyStore().replaceBucketsForPreview(std::move(minute), std::move(archive));
    state->setHistoryRevision(state->historyRevision() + 1);
}

ThermalHistoryBucket bucket(double timestamp, double average, double highest, double lowest, double rpm,
                            int spanSeconds, std::map<std::string, double> sensors) {
    // emplace keeps a cpu_peak value the caller already passed in `sensors`, and the timestamp is
    // truncated to whole seconds.
    sensors.emplace("cpu_peak", average);
    return ThermalHistoryBucket(static_cast<std::int64_t>(timestamp), spanSeconds, average, highest, lowest, rpm,
                                sensors);
}

double localTime(int year, int month, int day, int hour, int minute) {
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch());
}

QString localHourMinute(double unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(unixSeconds))).toString(QStringLiteral("HH:mm"));
}

PaintCounter::PaintCounter(QWidget& widget) : QObject(&widget) {
    widget.installEventFilter(this);
}

void PaintCounter::reset() {
    count_ = 0;
    regions_.clear();
}

// Returning false lets the widget still paint; the filter only records the count and the region.
bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++count_;
        regions_.push_back(static_cast<QPaintEvent*>(event)->region());
    }
    return false;
}

}  // namespace kelvane::test
