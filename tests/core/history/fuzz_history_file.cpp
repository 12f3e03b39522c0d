// Loads arbitrary bytes as a history file: no input may crash the reader or
// leave the store breaking its own rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history/ThermalHistoryStore.hpp"

namespace {

using kelvane::ThermalHistoryStore;

const auto kNow = ThermalHistoryStore::TimePoint(std::chrono::seconds(1700049630));

void loadAndCheck(std::string_view bytes) {
    using namespace kelvane;
    ThermalHistoryStore store(std::nullopt, [] { return kNow; });
    if (!store.loadFromBytes(bytes, kNow)) return;

    const auto minutes = store.minuteBucketsSnapshot();
    const auto archive = store.archiveBucketsSnapshot();
    if (minutes.size() > ThermalHistoryStore::maxMinuteBuckets) std::abort();
    if (archive.size() > ThermalHistoryStore::maxArchiveBuckets) std::abort();
    for (std::size_t i = 1; i < minutes.size(); ++i)
        if (minutes[i - 1].timestamp() >= minutes[i].timestamp()) std::abort();
    for (std::size_t i = 1; i < archive.size(); ++i)
        if (archive[i - 1].timestamp() >= archive[i].timestamp()) std::abort();

    // Whatever was loaded is written as a file the reader accepts.
    ThermalHistoryStore again(std::nullopt, [] { return kNow; });
    if (!again.loadFromBytes(store.encodedData(), kNow)) std::abort();

    store.record({TemperatureReading{"cpu_peak", "cpu_peak", SensorCategory::cpu, 50, 1}}, {}, kNow);
    for (auto range : kAllThermalHistoryRanges) {
        (void)store.chartSeries(range, "cpu_peak", std::nullopt, kNow);
        (void)store.probeSlots(range, "a", std::nullopt, kNow);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    loadAndCheck(bytes);
    // Random bytes rarely form a whole file; as rows of a valid file they
    // reach the row checks.
    const std::string head = R"({"v":1,"b":1700049600,"k":["a","b","a"],)";
    loadAndCheck(head + R"("w":[],"m":[)" + std::string(bytes) + "]}");
    loadAndCheck(head + R"("m":[],"w":[)" + std::string(bytes) + "]}");
    return 0;
}
