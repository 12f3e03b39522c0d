// Encoding and decoding one status reply with two fans: the work the daemon
// and the application do for every poll.
#include <benchmark/benchmark.h>

#include "protocol/HelperRequest.hpp"
#include "protocol/HelperResponse.hpp"

namespace {

// Two fans, ids 0 and 1, in manual mode with mode keys of their own; the reply carries them along
// with the other fixed constructor values.
kelvane::HelperResponse statusReply() {
    std::vector<kelvane::FanSnapshot> fans;
    for (int id = 0; id < 2; ++id) {
        kelvane::FanSnapshot fan;
        fan.id = id;
        fan.name = id == 0 ? "Left Fan" : "Right Fan";
        fan.actualRPM = 2317.4 + id;
        fan.minRPM = 1200;
        fan.maxRPM = 6156;
        fan.targetRPM = 2400;
        fan.mode = kelvane::FanMode::manual;
        fan.modeKey = id == 0 ? "F0Md" : "F1Md";
        fans.push_back(fan);
    }
    return kelvane::HelperResponse(true, std::nullopt, std::move(fans), false, 92.0);
}

void BM_EncodeStatusReply(benchmark::State& state) {
    const auto reply = statusReply();
    for (auto _ : state) benchmark::DoNotOptimize(reply.encode());
}
BENCHMARK(BM_EncodeStatusReply);

void BM_DecodeStatusReply(benchmark::State& state) {
    // A line feed is appended before decoding, and the label's byte count includes it.
    const std::string line = statusReply().encode() + "\n";
    state.SetLabel(std::to_string(line.size()) + " bytes");
    for (auto _ : state) benchmark::DoNotOptimize(kelvane::HelperResponse::decode(line));
}
BENCHMARK(BM_DecodeStatusReply);

void BM_EncodeDecodeSetAllFans(benchmark::State& state) {
    // Two target speeds, 2450 and 2600, for setAllFans.
    const kelvane::HelperRequest request(kelvane::HelperAction::setAllFans, std::nullopt, std::nullopt,
                                         std::vector<double>{2450, 2600});
    // Both encoding and decoding are inside the loop, so each timing covers one round trip.
    for (auto _ : state) benchmark::DoNotOptimize(kelvane::HelperRequest::decode(request.encode()));
}
BENCHMARK(BM_EncodeDecodeSetAllFans);

}  // namespace

BENCHMARK_MAIN();
