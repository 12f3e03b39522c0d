// A full seven days of history: 1440 minute and 576 archive buckets with 12
// sensors each. Loading, saving, recording and every query for every range.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "history/ThermalHistoryStore.hpp"

namespace {

using kelvane::ThermalHistoryBucket;
using kelvane::ThermalHistoryRange;
using kelvane::ThermalHistoryStore;

// A whole minute: 1700049600 is 60 × 28334160, so it is the start of the newest minute bucket that
// fillSevenDays builds.
constexpr std::int64_t kNowMinute = 1700049600;
// Thirty seconds into that minute, so kNow lies inside the 60 seconds of the newest minute bucket.
const ThermalHistoryStore::TimePoint kNow{std::chrono::seconds(kNowMinute + 30)};

// Twelve ids: bucket gives each a value, and BM_RecordSameMinute and BM_RecordNewMinute send one
// reading per id.
const char* const kSensors[] = {"battery_temp", "cpu_avg",  "cpu_peak",     "enclosure_temp",
                                "gpu_avg",      "memory_avg", "power_supply", "soc_die",
                                "ssd_temp",     "wifi_temp",  "x_extra_1",    "x_extra_2"};

// One synthetic bucket whose values follow a sine of phase. cpu swings between 38 and 62, and the
// three derived values are cpu + 3.3, cpu - 2.1 and 1800 + 20 × cpu, so at phase 0 they are 50,
// 53.3, 47.9 and 2800.
ThermalHistoryBucket bucket(std::int64_t timestamp, int span, double phase) {
    const double cpu = 50 + 12 * std::sin(phase);
    std::map<std::string, double> sensors;
    double offset = 0;
    // offset grows before it is subtracted, so the first id gets cpu - 1.7 and the twelfth gets
    // cpu - 20.4.
    for (const char* id : kSensors) sensors[id] = cpu - (offset += 1.7);
    return ThermalHistoryBucket(timestamp, span, cpu, cpu + 3.3, cpu - 2.1, 1800 + 20 * cpu, sensors);
}

void fillSevenDays(ThermalHistoryStore& store) {
    std::vector<ThermalHistoryBucket> minutes, archive;
    // Oldest first: i = 0 is kNowMinute - 86340 and i = 1439 is kNowMinute itself, 60 seconds
    // apart, covering one day.
    for (int i = 0; i < 1440; ++i) minutes.push_back(bucket(kNowMinute - 60 * (1439 - i), 60, i * 0.01));
    // The start of the oldest minute bucket; the archive is laid out before it.
    const std::int64_t archiveEnd = kNowMinute - 1439 * 60;
    for (int i = 0; i < 576; ++i)
        archive.push_back(bucket(archiveEnd - 900 * (576 - i) - 900, 900, i * 0.1));
    store.replaceBucketsForPreview(minutes, archive);
}

// Built once and shared: a fresh temporary folder, a store tied to it with a clock fixed at kNow,
// and the encoded bytes of that store after filling.
struct Fixture {
    std::filesystem::path folder;
    ThermalHistoryStore store;
    std::string bytes;

    // mkdtemp replaces the XXXXXX in place, hence the writable pattern.data(); without a folder
    // nothing can run, so it aborts.
    static std::filesystem::path makeFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }
    // folder is declared before store, so it is initialised first and the store's constructor gets
    // a folder that already exists.
    Fixture() : folder(makeFolder()), store(folder, [] { return kNow; }) {
        fillSevenDays(store);
        bytes = store.encodedData();
    }
    // Removes the folder with everything written into it, including the file that BM_LoadFromDisk
    // writes.
    ~Fixture() { std::filesystem::remove_all(folder); }
};

// A function-local static: the fixture is built on the first call, by the first benchmark that
// needs it, and destroyed at exit.
Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void BM_LoadFromBytes(benchmark::State& state) {
    auto& f = fixture();
    // No folder, so this store only works from the bytes it is given.
    ThermalHistoryStore store(std::nullopt, [] { return kNow; });
    for (auto _ : state) benchmark::DoNotOptimize(store.loadFromBytes(f.bytes, kNow));
    // Set after the loop, so the count is that of the last load of the same bytes.
    state.counters["buckets"] = store.totalBucketCount();
    state.counters["file_bytes"] = static_cast<double>(f.bytes.size());
}
BENCHMARK(BM_LoadFromBytes)->Unit(benchmark::kMicrosecond);

void BM_LoadFromDisk(benchmark::State& state) {
    auto& f = fixture();
    // A no-op when the folder exists; the file takes the store's own file name so that
    // loadFromDisk finds it.
    std::filesystem::create_directories(f.folder);
    std::FILE* out = std::fopen((f.folder / ThermalHistoryStore::fileName).c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), out);
    std::fclose(out);
    ThermalHistoryStore store(f.folder, [] { return kNow; });
    // Each iteration reads and decodes the whole file again.
    for (auto _ : state) store.loadFromDisk(kNow);
    state.counters["buckets"] = store.totalBucketCount();
}
BENCHMARK(BM_LoadFromDisk)->Unit(benchmark::kMicrosecond);

void BM_Encode(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) benchmark::DoNotOptimize(f.store.encodedData());
}
BENCHMARK(BM_Encode)->Unit(benchmark::kMicrosecond);

// The quit write: snapshot, encode, temporary file, fsync, rename. The caller
// waits while the store's queue thread does most of it: wall time, and the
// CPU time of every thread.
void BM_SaveSync(benchmark::State& state) {
    auto& f = fixture();
    // A second store on the fixture's folder, filled the same way, so the shared store's contents
    // stay as the query benchmarks expect.
    ThermalHistoryStore store(f.folder, [] { return kNow; });
    fillSevenDays(store);
    // One minute after the newest filled bucket.
    std::int64_t minute = kNowMinute + 60;
    for (auto _ : state) {
        // The record runs untimed, so only persistImmediatelySync is measured.
        state.PauseTiming();
        store.record({kelvane::TemperatureReading{"cpu_peak", "", kelvane::SensorCategory::cpu, 50, 1}}, {},
                     ThermalHistoryStore::TimePoint(std::chrono::seconds(minute)));
        state.ResumeTiming();
        store.persistImmediatelySync();
    }
}
BENCHMARK(BM_SaveSync)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_RecordSameMinute(benchmark::State& state) {
    ThermalHistoryStore store(std::nullopt, [] { return kNow; });
    fillSevenDays(store);
    std::vector<kelvane::TemperatureReading> readings;
    // Each id serves as both id and name; every reading is 55 with category cpu.
    for (const char* id : kSensors) readings.push_back({id, id, kelvane::SensorCategory::cpu, 55, 1});
    const std::vector<kelvane::FanSnapshot> fans(2, kelvane::FanSnapshot{0, "", 2000, 1200, 6000, 2000, {}, ""});
    // kNow lies in the newest filled minute, so every call records at a time inside that same
    // minute.
    for (auto _ : state) benchmark::DoNotOptimize(store.record(readings, fans, kNow));
}
BENCHMARK(BM_RecordSameMinute)->Unit(benchmark::kMicrosecond);

// Every new minute compacts, and moves the oldest minute into the archive.
void BM_RecordNewMinute(benchmark::State& state) {
    ThermalHistoryStore store(std::nullopt, [] { return kNow; });
    fillSevenDays(store);
    std::vector<kelvane::TemperatureReading> readings;
    for (const char* id : kSensors) readings.push_back({id, id, kelvane::SensorCategory::cpu, 55, 1});
    // Each iteration moves 60 seconds on before recording, so the first call records at kNowMinute
    // + 60 and the n-th at kNowMinute + 60n.
    std::int64_t minute = kNowMinute;
    for (auto _ : state) {
        minute += 60;
        benchmark::DoNotOptimize(
            store.record(readings, {}, ThermalHistoryStore::TimePoint(std::chrono::seconds(minute))));
    }
}
BENCHMARK(BM_RecordNewMinute)->Unit(benchmark::kMicrosecond);

void BM_ChartSeries(benchmark::State& state) {
    auto& f = fixture();
    // The first argument, 0 to 3, indexes kAllThermalHistoryRanges.
    const auto range = kelvane::kAllThermalHistoryRanges[static_cast<std::size_t>(state.range(0))];
    const std::optional<std::string_view> sensor =
        state.range(1) ? std::optional<std::string_view>("gpu_avg") : std::nullopt;
    for (auto _ : state) benchmark::DoNotOptimize(f.store.chartSeries(range, sensor, std::nullopt, kNow));
    state.SetLabel(std::string(rawValue(range)) + (sensor ? " gpu_avg" : " primary"));
}
// Four ranges by two sensor choices make eight runs.
BENCHMARK(BM_ChartSeries)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_ProbeSlots(benchmark::State& state) {
    auto& f = fixture();
    const auto range = kelvane::kAllThermalHistoryRanges[static_cast<std::size_t>(state.range(0))];
    const std::optional<std::string_view> sensor =
        state.range(1) ? std::optional<std::string_view>("gpu_avg") : std::optional<std::string_view>("cpu_peak");
    for (auto _ : state) benchmark::DoNotOptimize(f.store.probeSlots(range, sensor, std::nullopt, kNow));
    state.SetLabel(std::string(rawValue(range)) + " " + std::string(*sensor));
}
BENCHMARK(BM_ProbeSlots)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
