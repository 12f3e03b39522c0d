// The application's poll against the virtual SMC device and the daemon, and
// what the idle application costs between polls.
//
// Figures: one full poll (sensors, heartbeat, targets, publish on the main
// thread), steady (nothing to send) and forced (the targets re-sent); then
// the CPU time per minute of the Kelvane program polling every 2 s, and of
// the program with nothing due, each measured over a short window and
// scaled to a minute.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <thread>

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "ProcessUsage.hpp"
#include "state/AppState.hpp"
#include "state/SettingsKeys.hpp"
#include "support/Daemon.hpp"
#include "support/Process.hpp"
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

void fullPoll(benchmark::State& bench, bool forced) {
    Machine machine;
    test::TempDir dir;
    auto state = makeState(dir);
    state->updateQuickConstantRPM(3000);  // a constant speed, applied once
    spinUntil([&] { return !state->isPollInFlight(); });
    for (auto _ : bench) {
        state->pollTick(forced);
        spinUntil([&] { return !state->isPollInFlight(); });
    }
    bench.counters["fans"] = static_cast<double>(state->latestFans().size());
    bench.counters["sensors"] = static_cast<double>(state->latestSensors().size());
    state->restoreAutoOnExit();
}

BENCHMARK_CAPTURE(fullPoll, steady, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(fullPoll, forced_apply, true)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs the Kelvane program against the machine for a window after a warm-up
// and returns its CPU time per minute in milliseconds.
double kelvaneCPUPerMinute(Machine& machine, const std::vector<std::string>& extraArgs,
                           std::chrono::seconds window) {
    const auto home = machine.root.path() / ("home" + std::to_string(extraArgs.size()));
    {
        QSettings settings(QString::fromStdString((home / "config" / "app.vantrel.kelvane.conf").string()),
                           QSettings::IniFormat);
        settings.setValue(SettingsKeys::hasCompletedOnboarding, true);
    }
    test::ProcessOptions options = machine.device.processOptions();
    options.env["HOME"] = home.string();
    options.env["XDG_CONFIG_HOME"] = (home / "config").string();
    options.env["XDG_DATA_HOME"] = (home / "share").string();
    options.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (home / "no-bus").string();
    // Without a display, in a runtime folder (one Kelvane per folder) of its own.
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    options.env["XDG_RUNTIME_DIR"] = (home / "runtime").string();
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    std::vector<std::string> argv = {KELVANE_APP_PATH};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    test::Process app(argv, options);
    std::this_thread::sleep_for(3s);
    const double before = bench::processCPUSeconds(app.pid());
    std::this_thread::sleep_for(window);
    const double used = bench::processCPUSeconds(app.pid()) - before;
    app.signal(SIGTERM);
    app.wait(10s);
    return used * 60.0 / static_cast<double>(window.count()) * 1000;
}

void printIdleFigures() {
    constexpr auto window = 20s;
    Machine machine;
    // The program as it runs: a poll every 2 s against the device and daemon.
    const double polling = kelvaneCPUPerMinute(machine, {}, window);
    // The same program with nothing due (snapshot mode: no timer, no daemon):
    // what the idle event loop costs between polls.
    const double idle = kelvaneCPUPerMinute(machine, {"--snapshot-dir"}, window);
    std::printf("Kelvane polling every 2 s: %.1f ms CPU per minute (%.3f%% of one core; %.2f ms per poll)\n",
                polling, polling / 600.0, polling / 30.0);
    std::printf("Kelvane between polls (nothing due): %.2f ms CPU per minute\n", idle);
    std::printf("(each measured over %lld s after a 3 s warm-up, scaled to a minute; resolution %.0f ms per minute)\n",
                static_cast<long long>(window.count()),
                60.0 / static_cast<double>(window.count()) * bench::cpuClockTick() * 1000);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printIdleFigures();
    return 0;
}
