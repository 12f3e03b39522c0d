// Curve evaluation runs once per poll and smoothing once per fan and poll;
// the presets document is decoded at every start.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "curves/FanCurveEngine.hpp"
#include "curves/FanPreset.hpp"

namespace {

using namespace kelvane;

// Builds `count` points in descending order: point i sits at 35 + i * 50 / count degrees with
// speed i / count. For count 4: 72.5, 60, 47.5 and 35 degrees at 0.75, 0.5, 0.25 and 0, each with
// a fresh random Uuid.
std::vector<CurvePoint> curveOf(int count) {
    std::vector<CurvePoint> points;
    for (int i = count - 1; i >= 0; --i)  // stored out of order, as an editor may leave them
        points.emplace_back(Uuid::random(), 35.0 + i * 50.0 / count, static_cast<double>(i) / count);
    return points;
}

void BM_EvaluateSpeedPercent(benchmark::State& state) {
    const auto points = curveOf(static_cast<int>(state.range(0)));
    double temperature = 30;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FanCurveEngine::evaluateSpeedPercent(points, temperature));
        // Sweeps 30 to just past 95 in 0.7 steps and wraps, so calls fall below the first point,
        // between points and above the last.
        temperature = temperature > 95 ? 30 : temperature + 0.7;
    }
}
BENCHMARK(BM_EvaluateSpeedPercent)->Arg(4)->Arg(16);

void BM_SmoothTargetRPM(benchmark::State& state) {
    double previous = 5000;
    double desired = 1500;
    for (auto _ : state) {
        previous = FanCurveEngine::smoothTargetRPM(desired, previous, 1200, 6000, 80);
        // Once the smoothing has reached the target exactly, the target flips between 1500 and
        // 5000, so later calls again have a step to take.
        if (previous == desired) desired = desired == 1500 ? 5000 : 1500;
        benchmark::DoNotOptimize(previous);
    }
}
BENCHMARK(BM_SmoothTargetRPM);

// The five built-in presets plus user presets of every kind: 50 in all.
std::string presetsDocument() {
    auto presets = FanPreset::builtInPresets();
    for (int i = 0; presets.size() < 50; ++i) {
        // i cycles through the three kinds in turn, until the list reaches 50.
        PresetMode mode = i % 3 == 0   ? PresetMode::constantRPM(1800 + 10 * i)
                          : i % 3 == 1 ? PresetMode::sensorCurve("cpu_peak", curveOf(6))
                                       : PresetMode::fullBlast();
        presets.push_back({Uuid::random(), std::nullopt, "User preset " + std::to_string(i), "fan", mode});
    }
    return nlohmann::json(presets).dump();
}

void BM_DecodePresetsDocument(benchmark::State& state) {
    const std::string document = presetsDocument();
    for (auto _ : state) {
        auto presets = nlohmann::json::parse(document).get<std::vector<FanPreset>>();
        benchmark::DoNotOptimize(presets.data());
    }
    // Reports throughput as document bytes parsed per second, and the document's size as its own
    // counter.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
    state.counters["bytes"] = static_cast<double>(document.size());
}
BENCHMARK(BM_DecodePresetsDocument);

void BM_EncodePresetsDocument(benchmark::State& state) {
    const auto presets = nlohmann::json::parse(presetsDocument()).get<std::vector<FanPreset>>();
    for (auto _ : state) {
        auto text = nlohmann::json(presets).dump();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_EncodePresetsDocument);

}  // namespace

BENCHMARK_MAIN();
