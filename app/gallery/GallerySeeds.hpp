#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <QString>

#include "history/ThermalHistoryStore.hpp"
#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"
#include "text/BilingualText.hpp"

namespace kelvane {
class AppState;
class HardwareReader;
}

// Seeds for the gallery's states and the views' benchmarks: histories of a
// few typical lengths and a standard machine (fans and readings), so every
// sheet shows the same machine.
namespace kelvane::gallery {

// Thermal histories as of "now".
enum class HistorySeed {
    empty,        // nothing recorded yet
    oneHour,      // the last hour, minute by minute
    dayWithGaps,  // the last day with a night's sleep and a 70-minute lid-closed gap
    sevenDays,    // a full store: every minute of the last day and every quarter hour of the six before
};
const std::vector<HistorySeed>& historySeeds();
// "empty", "1h", "day-gaps", "7d".
QString historySeedName(HistorySeed seed);

// The seed's buckets for a store as of `now`.
ThermalDemoHistory historyBuckets(HistorySeed seed, std::chrono::system_clock::time_point now);
// Replaces the history of `state` with the seed as of the state's clock, and
// announces a new history revision.
void seedHistory(AppState& state, HistorySeed seed);

// Two fans (1200 to 5779 RPM, in automatic) and the ten summary readings.
std::vector<FanSnapshot> standardFans();
std::vector<TemperatureReading> standardReadings();
// Hardware that reads `fans` and `readings`.
std::shared_ptr<HardwareReader> seededHardware(std::vector<FanSnapshot> fans = standardFans(),
                                               std::vector<TemperatureReading> readings = standardReadings());
// Reads the state's hardware once and waits until it is published (fans,
// sensors, the primary temperature). Records one history sample: seed the
// history after this.
void publishHardware(AppState& state);

// An installation that failed with the system's words running over two
// lines and a root path that holds escape sequences and a bell, as the
// state gets it.
BilingualText controlLadenInstallFailure();

}  // namespace kelvane::gallery
