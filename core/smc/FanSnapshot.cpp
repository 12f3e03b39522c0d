/*
 * Derives safe fan-speed bounds with fallbacks and converts between RPM and a fraction from 0 to 1
 * of that range. FanMode is encoded as its integer and FanSnapshot as an eight-key JSON object.
 */
#include "smc/FanSnapshot.hpp"

#include <algorithm>
#include <cmath>

#include "common/StrictJson.hpp"

namespace kelvane {

// Only the five listed numbers map to a mode; from_json rejects any other.
std::optional<FanMode> fanModeFromRaw(long long rawValue) {
    switch (rawValue) {
        case 0: return FanMode::auto_;
        case 1: return FanMode::manual;
        case 2: return FanMode::legacyForced;
        case 3: return FanMode::systemLocked;
        case -1: return FanMode::unknown;
        default: return std::nullopt;
    }
}

// A negative, NaN or infinite minimum becomes 1200.
double safeMinimum(double minRPM) {
    return (std::isfinite(minRPM) && minRPM >= 0) ? minRPM : kFallbackMinRPM;
}

// The maximum must lie strictly above the safe minimum; otherwise it becomes the larger of 6000
// and minimum + 1000. Example: min 5500 and max 5000 give 6500.
double safeMaximum(double maxRPM, double safeMin) {
    if (std::isfinite(maxRPM) && maxRPM > safeMin) return maxRPM;
    return std::max(kFallbackMaxRPM, safeMin + 1000);
}

double FanSnapshot::safeMinRPM() const { return safeMinimum(minRPM); }

double FanSnapshot::safeMaxRPM() const { return safeMaximum(maxRPM, safeMinRPM()); }

// A non-finite actual speed reads as the minimum, giving 0. The span is floored at 1 so the
// division stays defined. Example: min 1200, max 6000 and actual 3600 give 2400 / 4800 = 0.5.
double FanSnapshot::normalizedProgress() const {
    const double lo = safeMinRPM();
    const double actual = std::isfinite(actualRPM) ? actualRPM : lo;
    double span = safeMaxRPM() - lo;
    if (span <= 1) span = 1;
    return std::clamp((actual - lo) / span, 0.0, 1.0);
}

// A NaN or infinite fraction counts as 0. Example: 0.25 with bounds 1200 and 6000 gives 1200 +
// 0.25 × 4800 = 2400.
double FanSnapshot::rpm(double forPercent) const {
    const double p = std::isfinite(forPercent) ? std::clamp(forPercent, 0.0, 1.0) : 0.0;
    const double lo = safeMinRPM();
    return std::round(lo + p * (safeMaxRPM() - lo));
}

void to_json(nlohmann::json& j, const FanMode& mode) { j = static_cast<int>(mode); }

void from_json(const nlohmann::json& j, FanMode& mode) {
    const auto decoded = fanModeFromRaw(strictInteger<long long>(j));
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown fan mode", &j);
    mode = *decoded;
}

void to_json(nlohmann::json& j, const FanSnapshot& fan) {
    j = nlohmann::json{{"id", fan.id},           {"name", fan.name},
                       {"actualRPM", fan.actualRPM}, {"minRPM", fan.minRPM},
                       {"maxRPM", fan.maxRPM},   {"targetRPM", fan.targetRPM},
                       {"mode", fan.mode},       {"modeKey", fan.modeKey}};
}

// As with readings, a local is filled first, so a missing or ill-typed key leaves `fan` untouched.
void from_json(const nlohmann::json& j, FanSnapshot& fan) {
    FanSnapshot decoded;
    decoded.id = strictInteger<int>(j.at("id"));
    decoded.name = j.at("name").get<std::string>();
    decoded.actualRPM = j.at("actualRPM").get<double>();
    decoded.minRPM = j.at("minRPM").get<double>();
    decoded.maxRPM = j.at("maxRPM").get<double>();
    decoded.targetRPM = j.at("targetRPM").get<double>();
    decoded.mode = j.at("mode").get<FanMode>();
    decoded.modeKey = j.at("modeKey").get<std::string>();
    fan = std::move(decoded);
}

}  // namespace kelvane
