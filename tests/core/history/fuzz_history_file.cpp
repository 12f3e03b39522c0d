// Loads arbitrary bytes as a history file: no input may crash the reader or
// leave the store breaking its own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history/ThermalHistoryStore.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvane;
    const auto now = ThermalHistoryStore::TimePoint(std::chrono::seconds(1700049630));
    ThermalHistoryStore store(std::nullopt, [now] { return now; });
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!store.loadFromBytes(bytes, now)) return 0;

    const auto minutes = store.minuteBucketsSnapshot();
    const auto archive = store.archiveBucketsSnapshot();
    if (minutes.size() > ThermalHistoryStore::maxMinuteBuckets) std::abort();
    if (archive.size() > ThermalHistoryStore::maxArchiveBuckets) std::abort();
    for (std::size_t i = 1; i < minutes.size(); ++i)
        if (minutes[i - 1].timestamp() >= minutes[i].timestamp()) std::abort();
    for (std::size_t i = 1; i < archive.size(); ++i)
        if (archive[i - 1].timestamp() >= archive[i].timestamp()) std::abort();

    // Whatever was loaded is written as a file the reader accepts.
    ThermalHistoryStore again(std::nullopt, [now] { return now; });
    if (!again.loadFromBytes(store.encodedData(), now)) std::abort();

    store.record({TemperatureReading{"cpu_peak", "cpu_peak", SensorCategory::cpu, 50, 1}}, {}, now);
    for (auto range : kAllThermalHistoryRanges) {
        (void)store.chartSeries(range, "cpu_peak", std::nullopt, now);
        (void)store.probeSlots(range, std::nullopt, std::nullopt, now);
    }
    return 0;
}
