#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "history/ThermalHistoryBucket.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "state/AppState.hpp"
#include "support/Pixels.hpp"
#include "support/Widgets.hpp"

namespace kelvane::test {

// A fixed "now" for the canvases' layouts, far from any test's wall clock.
inline const std::chrono::system_clock::time_point kNow{std::chrono::seconds(1'800'000'000)};

// A real AppState on fake hardware with a manual clock, the readings
// published and the history replaced by the test's buckets.
struct HistoryRig {
    StateRig rig;
    std::unique_ptr<AppState> state;

    explicit HistoryRig(std::vector<TemperatureReading> readings = {makeReading("cpu_peak", 61.2)});
    // Seconds since 1970 of the rig's clock.
    double now() const;
    // The start of the window of `range` at the rig's clock.
    double windowStart(ThermalHistoryRange range) const;
    void setHistory(std::vector<ThermalHistoryBucket> minute, std::vector<ThermalHistoryBucket> archive = {});
};

// A minute (span 60) or archive (span 900) bucket with these primary values;
// the CPU peak sensor reads `average` too.
ThermalHistoryBucket bucket(double timestamp, double average, double highest, double lowest, double rpm,
                            int spanSeconds = 60, std::map<std::string, double> sensors = {});

// Seconds since 1970 of a local date and time, as the views' formatters show it.
double localTime(int year, int month, int day, int hour, int minute);
// A time as "HH:mm" in local time, worked out apart from the views' formatters.
QString localHourMinute(double unixSeconds);

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget);
    int count() const { return count_; }
    // The region of each paint since the counter was made.
    const std::vector<QRegion>& regions() const { return regions_; }
    void reset();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int count_ = 0;
    std::vector<QRegion> regions_;
};

}  // namespace kelvane::test
