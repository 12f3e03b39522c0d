#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane {

// The one plausibility test of every temperature source: finite and strictly
// between 10 and 125 degrees Celsius.
bool isPlausibleTemperature(double celsius);

// How many keys of a prefix (the key's first two characters, or the whole key
// when shorter) discovery keeps; no value for a prefix that is never kept.
std::optional<int> temperatureKeyCap(std::string_view key);

// The upper bound of kept keys over all prefixes.
inline constexpr int kMaxDiscoveredTemperatureKeys = 66;

// Reads one candidate key and decodes it; no value when the read fails or the
// type is unknown to the codec.
using TemperatureKeyReader = std::function<std::optional<double>(const std::string& key)>;

// Picks the temperature keys worth reading on every poll from the SMC's "T"
// keys, in directory order. A key is read only while its prefix still has room
// under its cap, and only a plausible value takes a place.
std::vector<std::string> selectTemperatureKeys(const std::vector<std::string>& candidates,
                                               const TemperatureKeyReader& read);

}  // namespace kelvane
