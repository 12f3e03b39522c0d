/*
 * Chooses which SMC temperature keys are polled by capping how many keys each two-character prefix
 * may contribute. Only keys whose probe read is plausible are kept. The file also holds the
 * plausibility test shared by every source.
 */
#include "sensors/TemperatureKeyDiscovery.hpp"

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace kelvane {

namespace {

// The caps sum to 66, the value of kMaxDiscoveredTemperatureKeys. Prefixes compare
// case-sensitively.
constexpr std::array<std::pair<std::string_view, int>, 14> kPrefixCaps = {{
    {"Tp", 10}, {"TC", 10},
    {"Tg", 6},  {"TG", 6},
    {"TP", 4},  {"Te", 4}, {"Tm", 4}, {"TM", 4},
    {"TH", 3},  {"TB", 3}, {"TW", 3}, {"TA", 3}, {"Ts", 3}, {"TV", 3},
}};

std::string_view prefixOf(std::string_view key) { return key.substr(0, 2); }

}  // namespace

// Both bounds are exclusive: exactly 10.0 or 125.0 is rejected, as are NaN and the infinities.
bool isPlausibleTemperature(double celsius) { return std::isfinite(celsius) && celsius > 10.0 && celsius < 125.0; }

std::optional<int> temperatureKeyCap(std::string_view key) {
    const std::string_view prefix = prefixOf(key);
    for (const auto& [capped, cap] : kPrefixCaps) {
        if (capped == prefix) return cap;
    }
    return std::nullopt;
}

std::vector<std::string> selectTemperatureKeys(const std::vector<std::string>& candidates,
                                               const TemperatureKeyReader& read) {
    std::vector<std::string> kept;
    // The map keys are views into strings owned by `candidates`, which outlives this call.
    std::map<std::string_view, int, std::less<>> counts;
    for (const std::string& key : candidates) {
        const auto cap = temperatureKeyCap(key);
        if (!cap) continue;
        int& count = counts[prefixOf(key)];
        // A full prefix skips the read entirely; a failed or implausible read takes no slot.
        // Example with cap 3: TB0T = 35, TB1T fails, TB2T = 5, TB3T = 36 and TB4T = 37 keep TB0T,
        // TB3T and TB4T, and TB5T is never read.
        if (count >= *cap) continue;
        const auto value = read(key);
        if (!value || !isPlausibleTemperature(*value)) continue;
        kept.push_back(key);
        ++count;
    }
    return kept;
}

}  // namespace kelvane
