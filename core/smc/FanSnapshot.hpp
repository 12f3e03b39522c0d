#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kelvane {

// A fan's control mode as the SMC reports it; travels as its number.
// `auto_` carries a trailing underscore only because `auto` is a keyword.
enum class FanMode : int {
    auto_ = 0,
    manual = 1,
    legacyForced = 2,
    systemLocked = 3,
    unknown = -1,
};

std::optional<FanMode> fanModeFromRaw(long long rawValue);
inline bool isManual(FanMode mode) { return mode == FanMode::manual || mode == FanMode::legacyForced; }

// One fan's live state, as read from the SMC and carried in daemon replies.
struct FanSnapshot {
    int id = 0;
    std::string name;
    double actualRPM = 0;
    double minRPM = 0;
    double maxRPM = 0;
    double targetRPM = 0;
    FanMode mode = FanMode::unknown;
    std::string modeKey;

    double safeMinRPM() const;
    double safeMaxRPM() const;
    double normalizedProgress() const;
    // Speed for a fraction of the safe range (0.5 is half way), rounded.
    double rpm(double forPercent) const;

    bool operator==(const FanSnapshot&) const = default;
};

// Fallbacks shared by the snapshot's derived values and the fan reader.
inline constexpr double kFallbackMinRPM = 1200;
inline constexpr double kFallbackMaxRPM = 6000;
double safeMinimum(double minRPM);
double safeMaximum(double maxRPM, double safeMin);

void to_json(nlohmann::json& j, const FanMode& mode);
void from_json(const nlohmann::json& j, FanMode& mode);
void to_json(nlohmann::json& j, const FanSnapshot& fan);
// Strict: all eight keys are required; throws nlohmann::json::exception.
void from_json(const nlohmann::json& j, FanSnapshot& fan);

}  // namespace kelvane
