/*
 * Converts a PresetMode to and from a JSON object with a single key that names the case. to_json
 * picks the key from the variant's index and writes the case's payload through the encodePayload
 * overloads. from_json finds the one case key present and rebuilds the mode with the matching
 * factory.
 */
#include "curves/PresetMode.hpp"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"

namespace kelvane {

namespace {

// to_json indexes this by the variant's alternative index, so the order must match the
// alternatives of PresetMode::value; reordering either one writes the wrong case name.
constexpr std::array<const char*, 4> kCaseNames = {"automatic", "constantRPM", "fullBlast", "sensorCurve"};

nlohmann::json encodePayload(const PresetMode::Automatic&) { return nlohmann::json::object(); }
nlohmann::json encodePayload(const PresetMode::FullBlast&) { return nlohmann::json::object(); }
nlohmann::json encodePayload(const PresetMode::ConstantRPM& c) {
    // The speed goes under "_0", the key from_json reads back for this case.
    return nlohmann::json{{"_0", finiteNumberJson(c.rpm)}};
}
nlohmann::json encodePayload(const PresetMode::SensorCurve& c) {
    return nlohmann::json{{"sensorID", c.sensorID}, {"points", c.points}};
}

}  // namespace

void to_json(nlohmann::json& j, const PresetMode& mode) {
    const char* name = kCaseNames[mode.value.index()];
    j = nlohmann::json{{name, std::visit([](const auto& c) { return encodePayload(c); }, mode.value)}};
}

void from_json(const nlohmann::json& j, PresetMode& mode) {
    strictObject(j);
    const char* found = nullptr;
    int count = 0;
    for (const char* name : kCaseNames) {
        if (j.contains(name)) {
            found = name;
            ++count;
        }
    }
    // No case key fails here, and so do two of them, e.g. both "automatic" and "fullBlast"; keys
    // that are not case names are not counted.
    if (count != 1) throw nlohmann::json::type_error::create(302, std::string(kPresetModeKeyCountError), &j);

    const std::string caseName = found;
    const nlohmann::json& payload = strictObject(j.at(caseName));
    if (caseName == "automatic") {
        mode = PresetMode::automatic();
    } else if (caseName == "fullBlast") {
        mode = PresetMode::fullBlast();
    } else if (caseName == "constantRPM") {
        mode = PresetMode::constantRPM(strictNumber(payload.at("_0")));
    } else {
        auto sensorID = payload.at("sensorID").get<std::string>();
        auto points = payload.at("points").get<std::vector<CurvePoint>>();
        mode = PresetMode::sensorCurve(std::move(sensorID), std::move(points));
    }
}

}  // namespace kelvane
