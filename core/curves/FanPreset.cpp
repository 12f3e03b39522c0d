/*
 * Defines the built-in presets with their fixed ids, and the JSON coding of presets. Each fixed id
 * is parsed from constant text once and handed out by reference. builtInPresets builds fresh
 * preset values around these ids on every call, and each call gives the curve points new random
 * ids. Decoding reads into a local and assigns it only when every field has been read.
 */
#include "curves/FanPreset.hpp"

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"

namespace kelvane {

namespace {

// Each pair is a temperature in °C and a fraction of the safe range; every point goes through the
// clamping constructor and gets its own random id.
std::vector<CurvePoint> curve(std::initializer_list<std::pair<double, double>> pairs) {
    std::vector<CurvePoint> points;
    points.reserve(pairs.size());
    for (const auto& [temperature, fraction] : pairs) points.emplace_back(Uuid::random(), temperature, fraction);
    return points;
}

}  // namespace

// Parsed once, on first use; the texts are constants known to be valid.
const Uuid& FanPreset::defaultAutoID() {
    // A function-local static is initialised once, on the first call, even when several threads
    // reach it, and the returned reference stays valid for the life of the program.
    static const Uuid id = *Uuid::parse("10000000-0000-0000-0000-000000000001");
    return id;
}
const Uuid& FanPreset::defaultGentleID() {
    static const Uuid id = *Uuid::parse("10000000-0000-0000-0000-000000000002");
    return id;
}
const Uuid& FanPreset::defaultCoolCurveID() {
    static const Uuid id = *Uuid::parse("10000000-0000-0000-0000-000000000003");
    return id;
}
const Uuid& FanPreset::defaultPerformanceID() {
    static const Uuid id = *Uuid::parse("10000000-0000-0000-0000-000000000004");
    return id;
}
const Uuid& FanPreset::defaultFullBlastID() {
    static const Uuid id = *Uuid::parse("10000000-0000-0000-0000-000000000005");
    return id;
}

std::vector<FanPreset> FanPreset::builtInPresets() {
    return {
        {defaultAutoID(), "auto", "Automatic", "sparkles", PresetMode::automatic()},
        {defaultGentleID(), "gentle", "Gentle Breeze", "wind", PresetMode::constantRPM(2400)},
        {defaultCoolCurveID(), "cool_curve", "Cool Curve", "waveform.path.ecg",
         PresetMode::sensorCurve("cpu_peak", curve({{45, 0.16}, {60, 0.42}, {75, 0.74}, {85, 1.0}}))},
        {defaultPerformanceID(), "performance", "Performance", "flame",
         PresetMode::sensorCurve("cpu_peak", curve({{40, 0.30}, {55, 0.58}, {70, 0.88}, {78, 1.0}}))},
        {defaultFullBlastID(), "full_blast", "Full Blast", "tornado", PresetMode::fullBlast()},
    };
}

void to_json(nlohmann::json& j, const FanPreset& preset) {
    j = nlohmann::json{{"id", preset.id}, {"name", preset.name}, {"symbol", preset.symbol}, {"mode", preset.mode}};
    // Written only for built-in presets, so a user preset's JSON has no builtInKey at all, and
    // optionalString reads that back as absent.
    if (preset.builtInKey) j["builtInKey"] = *preset.builtInKey;
}

void from_json(const nlohmann::json& j, FanPreset& preset) {
    strictObject(j);
    FanPreset decoded;
    decoded.id = j.at("id").get<Uuid>();
    // Both a missing key and null give no key, so a document that stores null still decodes as a
    // user preset.
    decoded.builtInKey = optionalString(j, "builtInKey");
    decoded.name = j.at("name").get<std::string>();
    decoded.symbol = j.at("symbol").get<std::string>();
    decoded.mode = j.at("mode").get<PresetMode>();
    // Assigned only after every field has been read, so a throw leaves `preset` unchanged.
    preset = std::move(decoded);
}

}  // namespace kelvane
