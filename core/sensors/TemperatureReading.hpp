#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvane {

// The nine buckets every raw temperature is sorted into, stored as raw strings.
enum class SensorCategory { cpu, gpu, soc, memory, storage, battery, power, wireless, enclosure };

inline constexpr std::array<SensorCategory, 9> kAllSensorCategories = {
    SensorCategory::cpu,     SensorCategory::gpu,     SensorCategory::soc,
    SensorCategory::memory,  SensorCategory::storage, SensorCategory::battery,
    SensorCategory::power,   SensorCategory::wireless, SensorCategory::enclosure,
};

std::string_view rawValue(SensorCategory category);
std::optional<SensorCategory> sensorCategoryFromRaw(std::string_view raw);

// One summary reading ("cpu_peak", "ssd_temp", ...).
struct TemperatureReading {
    std::string id;
    std::string name;
    SensorCategory category = SensorCategory::cpu;
    double celsius = 0;
    int sampleCount = 0;

    bool operator==(const TemperatureReading&) const = default;
};

void to_json(nlohmann::json& j, const SensorCategory& category);
void from_json(const nlohmann::json& j, SensorCategory& category);
void to_json(nlohmann::json& j, const TemperatureReading& reading);
// All five keys required; an unknown category is an error.
void from_json(const nlohmann::json& j, TemperatureReading& reading);

}  // namespace kelvane
