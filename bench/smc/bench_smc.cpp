// One full fan read (count, four speeds and the mode per fan) against a
// private virtual SMC device: the cost of the fan half of every poll.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "smc/SMCClient.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

void readFans(benchmark::State& state, const std::string& profile) {
    kelvane::test::TempDir dir;
    kelvane::test::ScopedEnv root("KELVANE_ROOT", dir.path().string());
    kelvane::test::VirtualDevice device(dir.path(), profile);
    kelvane::SMCClient client;
    client.readFans();  // resolves and caches the mode keys, as every later poll finds them
    size_t fans = 0;
    for (auto _ : state) {
        auto snapshot = client.readFans();
        fans = snapshot.size();
        benchmark::DoNotOptimize(snapshot);
    }
    state.counters["fans"] = static_cast<double>(fans);
}

BENCHMARK_CAPTURE(readFans, mode_keys, std::string("mode-keys"))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(readFans, forced_mask, std::string("forced-mask"))->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
