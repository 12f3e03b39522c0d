/*
 * Sorts raw SMC and HID temperatures into category buckets by name and reduces each non-empty
 * bucket to one summary reading. bucketForSMCKey matches case-sensitive prefixes and exact key
 * names, and bucketForHIDProduct matches lower-case substrings. In both, the first matching rule
 * wins. summarizeTemperatures fills nine buckets indexed by the enum's numeric value, then emits
 * the two CPU rows followed by the eight fixed rows. hottestCoreSummary then picks the highest
 * value among three of those ids.
 */
#include "sensors/SensorAggregation.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "sensors/TemperatureKeyDiscovery.hpp"

namespace kelvane {

namespace {

// With position 0, substr never throws, and a text shorter than the prefix comes back whole and
// simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool isOneOf(std::string_view key, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), key) != names.end();
}

std::string lowercased(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The buckets array is sized by kAllSensorCategories, so this relies on the enum values running
// cpu = 0 through enclosure = 8 in that order.
std::size_t indexOf(SensorCategory category) { return static_cast<std::size_t>(category); }

// `category` is what the reading reports and `source` is the bucket it averages; every row below
// sets them equal.
struct Summary {
    const char* id;
    const char* name;
    SensorCategory category;
    SensorCategory source;
};

// Rows 3 to 10 of the summary list; the two CPU rows come first and are built
// from the CPU bucket or, when it is empty, the SoC bucket.
constexpr std::array<Summary, 8> kBucketSummaries = {{
    {"gpu_avg", "GPU Core", SensorCategory::gpu, SensorCategory::gpu},
    {"soc_die", "SoC / PMU Die", SensorCategory::soc, SensorCategory::soc},
    {"memory_avg", "Unified Memory", SensorCategory::memory, SensorCategory::memory},
    {"ssd_temp", "SSD / NAND", SensorCategory::storage, SensorCategory::storage},
    {"battery_temp", "Battery", SensorCategory::battery, SensorCategory::battery},
    {"power_supply", "Power Supply", SensorCategory::power, SensorCategory::power},
    {"wifi_temp", "Wi-Fi Module", SensorCategory::wireless, SensorCategory::wireless},
    {"enclosure_temp", "Chassis / Palm Rest", SensorCategory::enclosure, SensorCategory::enclosure},
}};

// Precondition: `values` is non-empty; every caller checks for an empty bucket before calling.
double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

}  // namespace

// Rules are tried top to bottom and the first match wins. Case matters: "Tp01" is cpu but "TP01"
// is soc. "TC0P" is cpu by exact name, while "TC1C" matches no rule and feeds no summary.
std::optional<SensorCategory> bucketForSMCKey(std::string_view key) {
    if (startsWith(key, "Tp") || isOneOf(key, {"TC0P", "TC0D", "TC0E", "TC0F", "TC0C"})) return SensorCategory::cpu;
    if (startsWith(key, "Tg") || isOneOf(key, {"TG0P", "TG0D"})) return SensorCategory::gpu;
    if (startsWith(key, "TP") || startsWith(key, "Te")) return SensorCategory::soc;
    if (startsWith(key, "Tm") || key == "TM0P") return SensorCategory::memory;
    if (startsWith(key, "TH")) return SensorCategory::storage;
    if (startsWith(key, "TB")) return SensorCategory::battery;
    if (startsWith(key, "TVD") || isOneOf(key, {"TCHP", "TCMb"})) return SensorCategory::power;
    if (startsWith(key, "TW")) return SensorCategory::wireless;
    if (startsWith(key, "TA") || startsWith(key, "Ts")) return SensorCategory::enclosure;
    return std::nullopt;
}

// The name is lowered once, and the order of tests decides overlaps: a product "CPU Tdie" contains
// "tdie" first and so lands in soc, not cpu.
std::optional<SensorCategory> bucketForHIDProduct(std::string_view product) {
    const std::string name = lowercased(product);
    const auto contains = [&name](std::string_view piece) { return name.find(piece) != std::string::npos; };
    if (contains("tdie")) return SensorCategory::soc;
    if (contains("nand") || contains("ssd")) return SensorCategory::storage;
    if (contains("battery")) return SensorCategory::battery;
    if (contains("tdev") || contains("cpu")) return SensorCategory::cpu;
    return std::nullopt;
}

// This set differs from the bucket rules: any "TC" key counts, and so does a "TP" key (a soc key
// in bucketForSMCKey), while "TG" keys do not.
bool countsAsCoreKey(std::string_view key) {
    return startsWith(key, "Tp") || startsWith(key, "TC") || startsWith(key, "TP") || startsWith(key, "Tg");
}

std::vector<TemperatureReading> summarizeTemperatures(const std::vector<RawTemperature>& smcValues,
                                                      const std::vector<RawTemperature>& hidValues) {
    std::array<std::vector<double>, kAllSensorCategories.size()> buckets;
    // Values are filtered for plausibility here again, so callers may pass unfiltered lists.
    for (const auto& [key, value] : smcValues) {
        if (!isPlausibleTemperature(value)) continue;
        if (const auto bucket = bucketForSMCKey(key)) buckets[indexOf(*bucket)].push_back(value);
    }
    for (const auto& [product, value] : hidValues) {
        if (!isPlausibleTemperature(value)) continue;
        if (const auto bucket = bucketForHIDProduct(product)) buckets[indexOf(*bucket)].push_back(value);
    }

    std::vector<TemperatureReading> readings;
    // With no CPU value, both CPU rows are built from the SoC bucket, and those values also feed
    // "soc_die". Example: soc {50, 60} gives cpu_peak 60, cpu_avg 55 and soc_die 55, each with
    // count 2.
    const auto& cpuSource = buckets[indexOf(SensorCategory::cpu)].empty() ? buckets[indexOf(SensorCategory::soc)]
                                                                           : buckets[indexOf(SensorCategory::cpu)];
    if (!cpuSource.empty()) {
        const int count = static_cast<int>(cpuSource.size());
        readings.push_back({"cpu_peak", "CPU Peak", SensorCategory::cpu,
                            *std::max_element(cpuSource.begin(), cpuSource.end()), count});
        readings.push_back({"cpu_avg", "CPU Average", SensorCategory::cpu, mean(cpuSource), count});
    }
    // Empty buckets add no row, so the list can be shorter than ten while keeping its order.
    for (const Summary& summary : kBucketSummaries) {
        const auto& source = buckets[indexOf(summary.source)];
        if (source.empty()) continue;
        readings.push_back({summary.id, summary.name, summary.category, mean(source), static_cast<int>(source.size())});
    }
    return readings;
}

// "cpu_peak" is a maximum while "soc_die" and "gpu_avg" are averages. The result has no value when
// none of the three ids is present.
std::optional<double> hottestCoreSummary(const std::vector<TemperatureReading>& readings) {
    std::optional<double> hottest;
    for (const TemperatureReading& reading : readings) {
        if (reading.id != "cpu_peak" && reading.id != "soc_die" && reading.id != "gpu_avg") continue;
        if (!hottest || reading.celsius > *hottest) hottest = reading.celsius;
    }
    return hottest;
}

}  // namespace kelvane
