// A full readAllSensors() against the virtual SMC device: how many device
// commands the first call (with key discovery) and every later call take,
// counted in the device's command log, and how long a later call takes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "sensors/SensorMonitor.hpp"
#include "smc/SMCClient.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

kelvane::test::VirtualDevice* gDevice = nullptr;
kelvane::SensorMonitor* gMonitor = nullptr;

uint64_t nextLogSeq() { return gDevice->ctl("log limit=1").at("next").get<uint64_t>(); }

// Device commands of one call, and the readings it returned.
void countCommands(const char* label) {
    const uint64_t before = nextLogSeq();
    const auto readings = gMonitor->readAllSensors();
    const uint64_t after = nextLogSeq();
    std::printf("%s: %llu device commands, %zu readings\n", label, static_cast<unsigned long long>(after - before),
                readings.size());
}

void BM_ReadAllSensors(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gMonitor->readAllSensors());
}
BENCHMARK(BM_ReadAllSensors)->Unit(benchmark::kMicrosecond);

void BM_PeakCoreTemperature(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gMonitor->peakCoreTemperature());
}
BENCHMARK(BM_PeakCoreTemperature)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvane::test::TempDir root;
    kelvane::test::ScopedEnv env("KELVANE_ROOT", root.path().string());
    kelvane::test::VirtualDevice device(root.path(), "mode-keys");
    gDevice = &device;
    kelvane::SensorMonitor monitor(std::make_shared<kelvane::SMCClient>());
    gMonitor = &monitor;

    std::printf("profile %s, %zu HID services\n", device.profile().c_str(),
                device.ctl("hid").at("services").size());
    countCommands("first readAllSensors (with key discovery)");
    countCommands("later readAllSensors");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
