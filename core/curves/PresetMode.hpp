#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "curves/CurvePoint.hpp"

namespace kelvane {

// What a preset makes the fans do: one of four cases with their payloads.
struct PresetMode {
    // Return the fans to macOS automatic control.
    struct Automatic {
        bool operator==(const Automatic&) const = default;
    };
    // Hold one speed (each fan is limited to its safe range when applied).
    struct ConstantRPM {
        double rpm = 0;
        bool operator==(const ConstantRPM&) const = default;
    };
    // Run every fan at its safe maximum.
    struct FullBlast {
        bool operator==(const FullBlast&) const = default;
    };
    // Follow `points` evaluated at the summary reading `sensorID` ("cpu_peak", ...).
    struct SensorCurve {
        std::string sensorID;
        std::vector<CurvePoint> points;
        bool operator==(const SensorCurve&) const = default;
    };

    std::variant<Automatic, ConstantRPM, FullBlast, SensorCurve> value;

    static PresetMode automatic() { return {Automatic{}}; }
    static PresetMode constantRPM(double rpm) { return {ConstantRPM{rpm}}; }
    static PresetMode fullBlast() { return {FullBlast{}}; }
    static PresetMode sensorCurve(std::string sensorID, std::vector<CurvePoint> points) {
        return {SensorCurve{std::move(sensorID), std::move(points)}};
    }

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const PresetMode&) const = default;
};

// The description of the error for a mode object without exactly one case key.
inline constexpr std::string_view kPresetModeKeyCountError = "Invalid number of keys found, expected one.";

// {"<case>": {...}}: "constantRPM" carries "_0", "sensorCurve" carries
// "sensorID" and "points". Throws nlohmann::json::exception for a speed or
// point that is not finite.
void to_json(nlohmann::json& j, const PresetMode& mode);
// Only the four case names count among the outer keys; exactly one must be
// present (else nlohmann::json::type_error 302 with kPresetModeKeyCountError),
// its value must be an object, other inner keys are ignored.
void from_json(const nlohmann::json& j, PresetMode& mode);

}  // namespace kelvane
