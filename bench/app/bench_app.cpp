// The application's poll against the virtual SMC device and the daemon.
//
// Figures: one full poll (sensors, heartbeat, targets, publish on the main
// thread), steady (nothing to send) and forced (the targets re-sent): its
// wall time, and this process's CPU time for it (the device and the daemon
// are processes of their own). What the running program costs between its
// polls, with its icon in a tray and its windows hidden, is bench_shell's.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "StateTestSupport.hpp"
#include "state/AppState.hpp"
#include "support/Daemon.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

using namespace kelvane;
using namespace std::chrono_literals;

struct Machine {
    test::TempDir root;
    test::ScopedEnv rootEnv{"KELVANE_ROOT", root.path().string()};
    test::VirtualDevice device{root.path()};
    test::Daemon daemon{root.path()};
};

// Sleeps in the event loop until the poll's result is published, so the main
// thread spends no CPU time waiting.
bool waitForPoll(AppState& state) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(10s);
    while (state.isPollInFlight() && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !state.isPollInFlight();
}

void fullPoll(benchmark::State& bench, bool forced) {
    Machine machine;
    test::TempDir dir;
    auto state = test::makeRealState(dir);
    test::waitUntil([&] { return state->helperRunning(); }, 10s);
    state->updateQuickConstantRPM(3000);  // a constant speed, applied once
    waitForPoll(*state);
    for (auto _ : bench) {
        state->pollTick(forced);
        if (!waitForPoll(*state)) {
            bench.SkipWithError("a poll did not end within 10 s");
            break;
        }
    }
    bench.counters["fans"] = static_cast<double>(state->latestFans().size());
    bench.counters["sensors"] = static_cast<double>(state->latestSensors().size());
    state->restoreAutoOnExit();
}

BENCHMARK_CAPTURE(fullPoll, steady, false)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(fullPoll, forced_apply, true)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
