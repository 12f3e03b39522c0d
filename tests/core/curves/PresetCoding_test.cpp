/*
 * Checks how PresetMode and FanPreset convert to and from JSON through nlohmann's get and json
 * constructors, and checks the fixed list of built-in presets. Each decoding case pairs a document
 * with an Expect, and checkDecoding either compares the decoded value or matches the thrown
 * json::exception's id and message tail. The writing tests compare the produced JSON with an
 * expected document, then read it back and compare again. The built-in tests pin ids, keys, names,
 * symbols, modes and curve points, and evaluate two curves through FanCurveEngine.
 */
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "curves/FanCurveEngine.hpp"
#include "curves/FanPreset.hpp"

namespace kelvane {
namespace {

using nlohmann::json;

// Every test id is written as a literal in the hyphenated form, so parse is expected to succeed
// for each one and its optional is dereferenced directly.
Uuid uuid(const char* text) { return *Uuid::parse(text); }

// This id is shared by the curve points in the decoding and writing tests. One decoding case
// spells it in lower case, so that case only passes if parsing ignores case.
const char* const kPointID = "5E3C0D6A-9F1B-4C2D-8E7F-0A1B2C3D4E5F";

// The outcome of decoding one document: a value, or an error id and the end
// of its message.
template <class T>
struct Expect {
    // When this is set, decoding must succeed and produce an equal value. When it is empty,
    // decoding must throw.
    std::optional<T> value;
    // This is compared with json::exception::id. The cases use 302 for a wrong type, 403 for a
    // missing key and 501 for a bad UUID.
    int errorID = 0;
    // This is matched only as a suffix of what(), because what() puts the exception's tag in front
    // of the message.
    std::string message;
};
template <class T>
Expect<T> ok(T value) { return {std::move(value), 0, {}}; }
// A failing case leaves value empty, which is what tells checkDecoding to expect a throw.
template <class T>
Expect<T> fails(int errorID, std::string message) { return {std::nullopt, errorID, std::move(message)}; }

template <class T>
void checkDecoding(const char* document, const Expect<T>& expect) {
    // Gtest failures inside the loop then show which document they came from.
    SCOPED_TRACE(document);
    try {
        // A syntax error in the literal also throws json::exception, so it would be reported as an
        // unexpected error rather than silently passing.
        const T decoded = json::parse(document).get<T>();
        ASSERT_TRUE(expect.value) << "decoded, expected error " << expect.errorID;
        EXPECT_EQ(decoded, *expect.value);
    } catch (const json::exception& e) {
        ASSERT_FALSE(expect.value) << "unexpected error: " << e.what();
        // The message is streamed along so that a mismatched id still shows the full text.
        EXPECT_EQ(e.id, expect.errorID) << e.what();
        const std::string what = e.what();
        // The size guard runs first so that the start offset cannot wrap below zero. For example,
        // what() "[json.exception.type_error.302] type must be string, but is null" ends with the
        // expected message, so the compare from size minus 34 returns 0.
        EXPECT_TRUE(what.size() >= expect.message.size() &&
                    what.compare(what.size() - expect.message.size(), std::string::npos, expect.message) == 0)
            << what;
    }
}

// Builds an expected decoded point. The speed is assigned after construction, so out-of-range
// fractions such as 1.5 stay exactly as given.
CurvePoint point(const char* id, double t, double f) {
    CurvePoint p(uuid(id), t, 0);
    p.speedPercent = f;  // as a decoder stores it: no clamping
    return p;
}

TEST(PresetMode, DecodesEachCaseAndReportsEachError) {
    // This one message covers every document that lacks exactly one known case key: an empty
    // object, an unknown key alone, or two known keys.
    const std::string keyCount(kPresetModeKeyCountError);
    // The accepted cases show that unknown keys are ignored, both beside the case key ("turbo")
    // and inside the payloads ("ignored", "unit", "color", "label"). Point order is kept, and the
    // same id may appear twice.
    const std::pair<const char*, Expect<PresetMode>> cases[] = {
        {R"({"automatic":{}})", ok(PresetMode::automatic())},
        {R"({"automatic":{"ignored":[1,2]}})", ok(PresetMode::automatic())},
        {R"({"fullBlast":{}})", ok(PresetMode::fullBlast())},
        {R"({"fullBlast":{},"turbo":{}})", ok(PresetMode::fullBlast())},
        {R"({"constantRPM":{"_0":2400}})", ok(PresetMode::constantRPM(2400))},
        {R"({"constantRPM":{"_0":2400.5,"unit":"rpm"}})", ok(PresetMode::constantRPM(2400.5))},
        {R"({"sensorCurve":{"sensorID":"cpu_peak","points":[]}})", ok(PresetMode::sensorCurve("cpu_peak", {}))},
        // Fractions are stored as read; lower-case ids are accepted.
        {R"({"sensorCurve":{"sensorID":"gpu_avg","color":1,"points":[
             {"id":"5e3c0d6a-9f1b-4c2d-8e7f-0a1b2c3d4e5f","temperature":70.5,"speedPercent":1.5,"label":"x"},
             {"id":"5E3C0D6A-9F1B-4C2D-8E7F-0A1B2C3D4E5F","temperature":-3,"speedPercent":-0.25}]}})",
         ok(PresetMode::sensorCurve("gpu_avg", {point(kPointID, 70.5, 1.5), point(kPointID, -3, -0.25)}))},

        {R"({})", fails<PresetMode>(302, keyCount)},
        {R"({"other":{}})", fails<PresetMode>(302, keyCount)},
        {R"({"automatic":{},"fullBlast":{}})", fails<PresetMode>(302, keyCount)},
        {R"({"constantRPM":{"_0":1},"sensorCurve":{}})", fails<PresetMode>(302, keyCount)},
        {R"("automatic")", fails<PresetMode>(302, "type must be object, but is string")},
        {R"({"automatic":null})", fails<PresetMode>(302, "type must be object, but is null")},
        {R"({"fullBlast":[]})", fails<PresetMode>(302, "type must be object, but is array")},
        {R"({"constantRPM":{}})", fails<PresetMode>(403, "key '_0' not found")},
        {R"({"constantRPM":{"_0":"2400"}})", fails<PresetMode>(302, "type must be number, but is string")},
        {R"({"constantRPM":{"_0":true}})", fails<PresetMode>(302, "type must be number, but is boolean")},
        {R"({"constantRPM":{"_0":null}})", fails<PresetMode>(302, "type must be number, but is null")},
        {R"({"sensorCurve":{"points":[]}})", fails<PresetMode>(403, "key 'sensorID' not found")},
        {R"({"sensorCurve":{"sensorID":"cpu_peak"}})", fails<PresetMode>(403, "key 'points' not found")},
        {R"({"sensorCurve":{"sensorID":7,"points":[]}})", fails<PresetMode>(302, "type must be string, but is number")},
        {R"({"sensorCurve":{"sensorID":"c","points":{}}})", fails<PresetMode>(302, "type must be array, but is object")},
        {R"({"sensorCurve":{"sensorID":"c","points":[[]]}})", fails<PresetMode>(302, "type must be object, but is array")},
        {R"({"sensorCurve":{"sensorID":"c","points":[{"temperature":1,"speedPercent":0}]}})",
         fails<PresetMode>(403, "key 'id' not found")},
        {R"({"sensorCurve":{"sensorID":"c","points":[{"id":"5E3C0D6A-9F1B-4C2D-8E7F-0A1B2C3D4E5F","speedPercent":0}]}})",
         fails<PresetMode>(403, "key 'temperature' not found")},
        {R"({"sensorCurve":{"sensorID":"c","points":[{"id":"5E3C0D6A-9F1B-4C2D-8E7F-0A1B2C3D4E5F","temperature":1}]}})",
         fails<PresetMode>(403, "key 'speedPercent' not found")},
        {R"({"sensorCurve":{"sensorID":"c","points":[{"id":"point-1","temperature":1,"speedPercent":0}]}})",
         fails<PresetMode>(501, "invalid UUID string")},
        {R"({"sensorCurve":{"sensorID":"c","points":[{"id":"5E3C0D6A-9F1B-4C2D-8E7F-0A1B2C3D4E5F","temperature":false,"speedPercent":0}]}})",
         fails<PresetMode>(302, "type must be number, but is boolean")},
    };
    // Each case is checked independently, so one failure does not hide the ones after it.
    for (const auto& [document, expect] : cases) checkDecoding(document, expect);
}

TEST(FanPreset, DecodesStoredPresetsAndReportsEachError) {
    // builtInKey is nullopt, which is how a user preset differs from a built-in one.
    const FanPreset user{uuid("3F2504E0-4F89-41D3-9A0C-0305E82C3301"), std::nullopt, "Quiet desk", "leaf",
                         PresetMode::constantRPM(1800)};
    // This copy differs from user only in its key, so the third case isolates how builtInKey is
    // decoded.
    FanPreset builtIn = user;
    builtIn.builtInKey = "gentle";
    // An explicit null builtInKey decodes the same as an absent one, and a lower-case id gives the
    // same value. A null name fails, so only builtInKey is optional. An id one digit short fails
    // with 501, not with a type error.
    const std::pair<const char*, Expect<FanPreset>> cases[] = {
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Quiet desk","symbol":"leaf","mode":{"constantRPM":{"_0":1800}}})",
         ok(user)},
        {R"({"id":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","builtInKey":null,"name":"Quiet desk","symbol":"leaf","mode":{"constantRPM":{"_0":1800}}})",
         ok(user)},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","builtInKey":"gentle","name":"Quiet desk","symbol":"leaf","mode":{"constantRPM":{"_0":1800}}})",
         ok(builtIn)},
        // Keys written by other versions are dropped.
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Quiet desk","symbol":"leaf","accent":"#FF0000",
             "schema":2,"mode":{"constantRPM":{"_0":1800},"hint":"x"}})",
         ok(user)},

        {R"([])", fails<FanPreset>(302, "type must be object, but is array")},
        {R"({"name":"Quiet desk","symbol":"leaf","mode":{"automatic":{}}})", fails<FanPreset>(403, "key 'id' not found")},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","symbol":"leaf","mode":{"automatic":{}}})",
         fails<FanPreset>(403, "key 'name' not found")},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Quiet desk","mode":{"automatic":{}}})",
         fails<FanPreset>(403, "key 'symbol' not found")},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Quiet desk","symbol":"leaf"})",
         fails<FanPreset>(403, "key 'mode' not found")},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Quiet desk","symbol":"leaf","mode":{}})",
         fails<FanPreset>(302, std::string(kPresetModeKeyCountError))},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C330","name":"Q","symbol":"leaf","mode":{"automatic":{}}})",
         fails<FanPreset>(501, "invalid UUID string")},
        {R"({"id":42,"name":"Q","symbol":"leaf","mode":{"automatic":{}}})",
         fails<FanPreset>(302, "type must be string, but is number")},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","builtInKey":1,"name":"Q","symbol":"leaf","mode":{"automatic":{}}})",
         fails<FanPreset>(302, "type must be string, but is number")},
        {R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":null,"symbol":"leaf","mode":{"automatic":{}}})",
         fails<FanPreset>(302, "type must be string, but is null")},
    };
    for (const auto& [document, expect] : cases) checkDecoding(document, expect);
}

// A list is decoded all or nothing. The second preset has two mode keys, so it throws the
// key-count type_error, and the valid first preset is lost with it.
TEST(FanPreset, OneBadPresetFailsTheWholeList) {
    const char* document = R"([
        {"id":"10000000-0000-0000-0000-000000000001","builtInKey":"auto","name":"Automatic","symbol":"sparkles","mode":{"automatic":{}}},
        {"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Broken","symbol":"leaf","mode":{"automatic":{},"fullBlast":{}}}])";
    EXPECT_THROW(json::parse(document).get<std::vector<FanPreset>>(), json::type_error);
    // The list must be the top-level array. An object wrapping the presets is rejected as a type
    // error.
    EXPECT_THROW(json::parse(R"({"presets":[]})").get<std::vector<FanPreset>>(), json::type_error);
}

TEST(FanPreset, WritesTheStoredForm) {
    // The id is given in lower case here, but the expected document holds it in upper case, so
    // writing always uses the canonical form.
    const FanPreset user{uuid("3f2504e0-4f89-41d3-9a0c-0305e82c3301"), std::nullopt, "Night", "moon",
                         PresetMode::sensorCurve("ssd_temp", {point(kPointID, 40, 0.25)})};
    // The expected object has no builtInKey at all, so a nullopt key is left out rather than
    // written as null.
    const json expected = json::parse(R"({"id":"3F2504E0-4F89-41D3-9A0C-0305E82C3301","name":"Night","symbol":"moon",
        "mode":{"sensorCurve":{"sensorID":"ssd_temp","points":[
            {"id":"5E3C0D6A-9F1B-4C2D-8E7F-0A1B2C3D4E5F","temperature":40.0,"speedPercent":0.25}]}}})");
    EXPECT_EQ(json(user), expected);
    // Going through dump and parse checks the text form, not only the in-memory json value.
    const FanPreset readBack = json::parse(json(user).dump()).get<FanPreset>();
    EXPECT_EQ(readBack, user);
    EXPECT_FALSE(readBack.isBuiltIn());

    EXPECT_EQ(json(PresetMode::automatic()), json::parse(R"({"automatic":{}})"));
    EXPECT_EQ(json(PresetMode::fullBlast()), json::parse(R"({"fullBlast":{}})"));
    // constantRPM writes its value under "_0", the same key that decoding requires.
    EXPECT_EQ(json(PresetMode::constantRPM(2400)), json::parse(R"({"constantRPM":{"_0":2400.0}})"));
}

TEST(FanPreset, RefusesToWriteNumbersJsonCannotHold) {
    // Written as null they would make the whole stored list unreadable.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Together these cover the rpm value and both point fields, with NaN as well as positive and
    // negative infinity.
    const PresetMode modes[] = {
        PresetMode::constantRPM(nan),
        PresetMode::constantRPM(inf),
        PresetMode::sensorCurve("cpu_peak", {point(kPointID, nan, 0.5)}),
        PresetMode::sensorCurve("cpu_peak", {point(kPointID, 50, -inf)}),
    };
    for (const PresetMode& mode : modes) {
        // The id is irrelevant here, so a random one is used.
        const FanPreset preset{Uuid::random(), std::nullopt, "x", "x", mode};
        // Either building the json or dumping it has to throw out_of_range. A quietly written
        // document would fail this check.
        EXPECT_THROW(json(std::vector<FanPreset>{preset}).dump(), json::out_of_range);
    }
}

TEST(FanPreset, BuiltInPresetsAreFixed) {
    struct Row {
        const char* id;
        const char* key;
        const char* name;
        const char* symbol;
    };
    // The rows are compared with the presets by index, so their order must match the list returned
    // by builtInPresets.
    const Row rows[] = {
        {"10000000-0000-0000-0000-000000000001", "auto", "Automatic", "sparkles"},
        {"10000000-0000-0000-0000-000000000002", "gentle", "Gentle Breeze", "wind"},
        {"10000000-0000-0000-0000-000000000003", "cool_curve", "Cool Curve", "waveform.path.ecg"},
        {"10000000-0000-0000-0000-000000000004", "performance", "Performance", "flame"},
        {"10000000-0000-0000-0000-000000000005", "full_blast", "Full Blast", "tornado"},
    };
    const auto presets = FanPreset::builtInPresets();
    // This is an ASSERT, so the indexing of presets and rows below never runs past five.
    ASSERT_EQ(presets.size(), 5u);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // text() gives the upper-case canonical form, so the row ids are written in that form.
        EXPECT_EQ(presets[i].id.text(), rows[i].id);
        EXPECT_EQ(presets[i].builtInKey, rows[i].key);
        EXPECT_EQ(presets[i].name, rows[i].name);
        EXPECT_EQ(presets[i].symbol, rows[i].symbol);
        EXPECT_TRUE(presets[i].isBuiltIn());
    }
    EXPECT_EQ(presets[0].id, FanPreset::defaultAutoID());
    EXPECT_EQ(presets[1].id, FanPreset::defaultGentleID());
    EXPECT_EQ(presets[2].id, FanPreset::defaultCoolCurveID());
    EXPECT_EQ(presets[3].id, FanPreset::defaultPerformanceID());
    EXPECT_EQ(presets[4].id, FanPreset::defaultFullBlastID());

    EXPECT_EQ(presets[0].mode, PresetMode::automatic());
    EXPECT_EQ(presets[1].mode, PresetMode::constantRPM(2400));
    EXPECT_EQ(presets[4].mode, PresetMode::fullBlast());
    // The doubles are compared with EXPECT_EQ, so these literals must equal the stored
    // temperatures and fractions exactly. The first curve is for presets[2], the second for
    // presets[3].
    const std::vector<std::pair<double, double>> expectedCurves[] = {
        {{45, 0.16}, {60, 0.42}, {75, 0.74}, {85, 1.0}},
        {{40, 0.30}, {55, 0.58}, {70, 0.88}, {78, 1.0}},
    };
    for (int c = 0; c < 2; ++c) {
        // as returns null when the mode holds another case, and the ASSERT stops the loop before
        // that null is dereferenced.
        const auto* curve = presets[2 + c].mode.as<PresetMode::SensorCurve>();
        ASSERT_TRUE(curve);
        EXPECT_EQ(curve->sensorID, "cpu_peak");
        std::vector<std::pair<double, double>> got;
        for (const auto& p : curve->points) got.emplace_back(p.temperature, p.speedPercent);
        EXPECT_EQ(got, expectedCurves[c]);
    }
    // 52.5 lies halfway between the points at 45 (0.16) and 60 (0.42), and 0.16 + 0.5 × 0.26 =
    // 0.29, which is what straight-line interpolation gives.
    EXPECT_NEAR(FanCurveEngine::evaluateSpeedPercent(presets[2].mode.as<PresetMode::SensorCurve>()->points, 52.5),
                0.29, 1e-12);
    // 74 lies halfway between 70 (0.88) and 78 (1.0), and 0.88 + 0.5 × 0.12 = 0.94.
    EXPECT_NEAR(FanCurveEngine::evaluateSpeedPercent(presets[3].mode.as<PresetMode::SensorCurve>()->points, 74),
                0.94, 1e-12);
}

TEST(FanPreset, BuiltInCurvesGetNewPointIdsOnEachCall) {
    const auto first = FanPreset::builtInPresets();
    const auto second = FanPreset::builtInPresets();
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
    EXPECT_EQ(first[4], second[4]);
    // The curve presets compare unequal across calls, so preset equality must include the ids of
    // their points.
    EXPECT_NE(first[2], second[2]);
    EXPECT_NE(first[3], second[3]);

    // A set of Uuid needs Uuid to be ordered, and any repeated id collapses into a single entry.
    std::set<Uuid> ids;
    for (const auto& list : {first, second})
        for (const auto& preset : list)
            if (const auto* curve = preset.mode.as<PresetMode::SensorCurve>())
                for (const auto& p : curve->points) ids.insert(p.id);
    // Two calls × two curve presets × four points = 16, so every point id from both calls is
    // distinct.
    EXPECT_EQ(ids.size(), 16u);
}

// Writing the list and reading it back must give the same built-in keys and the same freshly made
// point ids.
TEST(FanPreset, BuiltInListSurvivesItsStoredForm) {
    const auto presets = FanPreset::builtInPresets();
    const std::string stored = json(presets).dump();
    EXPECT_EQ(json::parse(stored).get<std::vector<FanPreset>>(), presets);
}

}  // namespace
}  // namespace kelvane
