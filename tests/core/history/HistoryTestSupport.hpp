/*
 * Provides shared helpers for the history tests. They build store time points from epoch seconds,
 * simple temperature readings and fan snapshots, and 60- or 900-second buckets. They also write
 * files and list folders so results can be compared with fixed vectors.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "history/ThermalHistoryBucket.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {

// 2023-11-15 12:00:00 UTC: a whole minute, and a multiple of 900 s.
inline constexpr std::int64_t kNoon = 1700049600;

// The time point counts from the store clock's epoch. For example, at(kNoon, 500) is half a second
// past kNoon.
inline ThermalHistoryStore::TimePoint at(std::int64_t seconds, int millis = 0) {
    return ThermalHistoryStore::TimePoint(std::chrono::seconds(seconds) + std::chrono::milliseconds(millis));
}

inline TemperatureReading reading(const std::string& id, double celsius) {
    // The id is used for both string fields, and the category is always cpu.
    return TemperatureReading{id, id, SensorCategory::cpu, celsius, 1};
}

inline FanSnapshot fanAt(double rpm) {
    // Only actualRPM is set, and every other field keeps its default.
    FanSnapshot fan;
    fan.actualRPM = rpm;
    return fan;
}

inline ThermalHistoryBucket minuteBucket(std::int64_t timestamp, double avg, double fan = 2000,
                                         std::map<std::string, double> sensors = {}) {
    // The single avg is passed for all three values after the 60-second width.
    return ThermalHistoryBucket(timestamp, 60, avg, avg, avg, fan, sensors);
}

inline ThermalHistoryBucket archiveBucket(std::int64_t timestamp, double avg, double fan = 2000,
                                          std::map<std::string, double> sensors = {}) {
    // This is the same as minuteBucket but with a 900-second width. kNoon is a multiple of 900, so
    // it is a valid start for one of these buckets.
    return ThermalHistoryBucket(timestamp, 900, avg, avg, avg, fan, sensors);
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the bytes unchanged, and missing parent folders are created first.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    // Directory iteration order is unspecified, so the names are sorted before being compared with
    // fixed vectors.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kelvane::test
