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
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "state/AppState.hpp"
#include "state/SettingsKeys.hpp"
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

void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

std::unique_ptr<AppState> makeState(const test::TempDir& dir) {
    AppStateServices services;
    services.arguments = QStringList{QStringLiteral("Kelvane")};
    services.defaults = std::make_shared<QSettings>(QString::fromStdString((dir.path() / "settings.conf").string()),
                                                    QSettings::IniFormat);
    services.defaults->setValue(SettingsKeys::hasCompletedOnboarding, true);
    services.applicationSupport = [path = dir.path() / "share"] { return std::optional<std::filesystem::path>(path); };
    services.watchSystemWake = false;
    auto state = std::make_unique<AppState>(std::move(services));
    state->pollTimer()->stop();
    spinUntil([&] { return state->helperRunning(); });
    return state;
}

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
    auto state = makeState(dir);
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
