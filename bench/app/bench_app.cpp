// The application's poll against the virtual SMC device and the daemon, and
// what the running application costs between its polls.
//
// Figures: one full poll (sensors, heartbeat, targets, publish on the main
// thread), steady (nothing to send) and forced (the targets re-sent): its
// wall time, and this process's CPU time for it (the device and the daemon
// are processes of their own). Then the Kelvane program as it runs, polling
// every 2 s: its threads' CPU time sampled every 10 ms, split into the
// stretches where a poll runs (its worker thread busy, and the samples either
// side for the timer and the publish) and the time between polls.
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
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

// CPU time each thread of a process has run, in nanoseconds, by thread id;
// with the thread's name.
struct ThreadTime {
    std::string name;
    std::uint64_t nanoseconds = 0;
};
using ThreadTimes = std::map<pid_t, ThreadTime>;

ThreadTimes threadTimes(pid_t pid) {
    ThreadTimes times;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        ThreadTime thread;
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, thread.name);
        std::ifstream(entry.path() / "schedstat") >> thread.nanoseconds;
        times[static_cast<pid_t>(std::stol(entry.path().filename().string()))] = thread;
    }
    return times;
}

// A thread of the pool that runs the polls, as Qt names it.
bool isPoolThread(const ThreadTime& thread) { return thread.name == "Thread (pooled)"; }

struct IdleFigures {
    int polls = 0;
    double perPollMs = 0;          // every thread's CPU time for one poll
    double betweenMsPerMinute = 0;  // every thread's CPU time between polls, per minute
    double betweenSeconds = 0;      // how much of the window that was
    int betweenBusySamples = 0;     // 10 ms samples between polls in which any thread ran
    int betweenSamples = 0;
    double totalMsPerMinute = 0;
};

// Runs the Kelvane program against the machine and samples its threads'
// CPU time for a window after a warm-up.
IdleFigures measureKelvane(Machine& machine, std::chrono::seconds window) {
    const auto home = machine.root.path() / "home";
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
    test::Process app({KELVANE_APP_PATH}, options);
    std::this_thread::sleep_for(3s);

    struct Sample {
        std::chrono::steady_clock::time_point at;
        ThreadTimes threads;
    };
    std::vector<Sample> samples;
    const auto end = std::chrono::steady_clock::now() + window;
    for (auto next = std::chrono::steady_clock::now(); next < end; next += 10ms) {
        std::this_thread::sleep_until(next);
        samples.push_back({std::chrono::steady_clock::now(), threadTimes(app.pid())});
    }
    app.signal(SIGTERM);
    app.wait(10s);

    // Per interval between two samples: every thread's CPU time, and whether
    // the poll pool ran. A thread first seen counts all its time there.
    const std::size_t count = samples.size() - 1;
    std::vector<double> used(count, 0);
    std::vector<bool> polling(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& [tid, thread] : samples[i + 1].threads) {
            const auto before = samples[i].threads.find(tid);
            const std::uint64_t earlier = before == samples[i].threads.end() ? 0 : before->second.nanoseconds;
            const double delta = static_cast<double>(thread.nanoseconds - std::min(earlier, thread.nanoseconds));
            used[i] += delta;
            if (delta > 0 && isPoolThread(thread)) polling[i] = true;
        }
    }
    // A poll also takes the timer's tick before its worker runs and the
    // publish after it.
    std::vector<bool> poll(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (!polling[i]) continue;
        for (std::size_t j = i == 0 ? 0 : i - 1; j <= std::min(i + 1, count - 1); ++j) poll[j] = true;
    }

    IdleFigures figures;
    double pollNs = 0, betweenNs = 0, totalNs = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double seconds = std::chrono::duration<double>(samples[i + 1].at - samples[i].at).count();
        totalNs += used[i];
        if (poll[i]) {
            pollNs += used[i];
            if (i == 0 || !poll[i - 1]) ++figures.polls;
        } else {
            betweenNs += used[i];
            figures.betweenSeconds += seconds;
            ++figures.betweenSamples;
            if (used[i] > 0) ++figures.betweenBusySamples;
        }
    }
    const double seconds = std::chrono::duration<double>(samples.back().at - samples.front().at).count();
    figures.perPollMs = figures.polls > 0 ? pollNs / 1e6 / figures.polls : 0;
    figures.betweenMsPerMinute = figures.betweenSeconds > 0 ? betweenNs / 1e6 / figures.betweenSeconds * 60 : 0;
    figures.totalMsPerMinute = totalNs / 1e6 / seconds * 60;
    return figures;
}

void printIdleFigures() {
    constexpr auto window = 20s;
    Machine machine;
    const IdleFigures f = measureKelvane(machine, window);
    std::printf("Kelvane polling every 2 s: %.1f ms CPU per minute (%.3f%% of one core)\n", f.totalMsPerMinute,
                f.totalMsPerMinute / 600.0);
    std::printf("  %d polls: %.2f ms CPU each\n", f.polls, f.perPollMs);
    std::printf("  between polls (%.1f s of %lld s): %.3f ms CPU per minute; a thread ran in %d of %d samples\n",
                f.betweenSeconds, static_cast<long long>(window.count()), f.betweenMsPerMinute,
                f.betweenBusySamples, f.betweenSamples);
    std::printf("(every thread's CPU time, sampled every 10 ms over %lld s after a 3 s warm-up)\n",
                static_cast<long long>(window.count()));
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
