#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sensors/TemperatureReading.hpp"

namespace kelvane {

// One raw temperature: an SMC key name or a HID product name, and its value.
using RawTemperature = std::pair<std::string, double>;

// The bucket of an SMC temperature key (case-sensitive); no value when the key
// feeds no summary.
std::optional<SensorCategory> bucketForSMCKey(std::string_view key);

// The bucket of a HID temperature service by its product name, compared in
// lower case; no value when the name says nothing we know.
std::optional<SensorCategory> bucketForHIDProduct(std::string_view product);

// Whether a kept SMC key counts towards the hottest core.
bool countsAsCoreKey(std::string_view key);

// Sorts plausible raw values into the nine buckets (SMC values first, then HID
// values of the same bucket) and turns each non-empty bucket into its summary
// reading, in the fixed order "cpu_peak", "cpu_avg", "gpu_avg", "soc_die",
// "memory_avg", "ssd_temp", "battery_temp", "power_supply", "wifi_temp",
// "enclosure_temp". Implausible values are left out.
std::vector<TemperatureReading> summarizeTemperatures(const std::vector<RawTemperature>& smcValues,
                                                      const std::vector<RawTemperature>& hidValues);

// The hottest of the summaries that stand for a core ("cpu_peak", "soc_die",
// "gpu_avg").
std::optional<double> hottestCoreSummary(const std::vector<TemperatureReading>& readings);

}  // namespace kelvane
