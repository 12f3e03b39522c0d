// The Kelvane program under two faults, on the real processes (the virtual
// device, the daemon and the program itself, each under a private root).
//
// Figures:
// - quit with a stalled device: the device stopped (SIGSTOP) while the
//   program polls it, then SIGTERM: the time until the program has ended and
//   its single-instance lock is free again;
// - the failsafe limit after quick daemon restarts: 85 °C stored; the daemon
//   is replaced, and the one that got the limit is replaced 0.2 s after it got
//   it: the limit the last daemon holds 10 s later, and when it got it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QSettings>

#include "curves/FanPreset.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "state/SettingsKeys.hpp"
#include "support/Daemon.hpp"
#include "support/Process.hpp"
#include "support/Stall.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

using namespace kelvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Machine {
    test::TempDir root;
    test::ScopedEnv rootEnv{"KELVANE_ROOT", root.path().string()};
    test::VirtualDevice device{root.path()};
    std::unique_ptr<test::Daemon> daemon = std::make_unique<test::Daemon>(root.path());
    std::filesystem::path home = root.path() / "home";
};

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The program with its own home, the given settings stored, offscreen.
std::unique_ptr<test::Process> startKelvane(Machine& machine, const std::function<void(QSettings&)>& store) {
    std::filesystem::create_directories(machine.home / "config");
    std::filesystem::create_directories(machine.home / "runtime");
    std::filesystem::permissions(machine.home / "runtime", std::filesystem::perms::owner_all);
    {
        QSettings settings(QString::fromStdString((machine.home / "config" / "app.vantrel.kelvane.conf").string()),
                           QSettings::IniFormat);
        settings.setValue(SettingsKeys::hasCompletedOnboarding, true);
        store(settings);
    }
    test::ProcessOptions options = machine.device.processOptions();
    options.env["HOME"] = machine.home.string();
    options.env["XDG_CONFIG_HOME"] = (machine.home / "config").string();
    options.env["XDG_DATA_HOME"] = (machine.home / "share").string();
    options.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (machine.home / "no-bus").string();
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    options.env["XDG_RUNTIME_DIR"] = (machine.home / "runtime").string();
    return std::make_unique<test::Process>(std::vector<std::string>{KELVANE_APP_PATH}, options);
}

bool fansForced(Machine& machine) {
    const auto status = machine.device.ctl("status");
    for (const auto& fan : status.at("fans"))
        if (!fan.at("forced").get<bool>()) return false;
    return !status.at("fans").empty();
}

bool lockFree(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void printRow(const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    if (values.empty()) return;
    std::printf("%-58s min %8.0f  median %8.0f  max %8.0f %s (%zu runs)\n", what, values.front(),
                values[values.size() / 2], values.back(), unit, values.size());
}

void quitWithAStalledDevice(int runs) {
    std::vector<double> ended, lockReleased;
    for (int run = 0; run < runs; ++run) {
        Machine machine;
        auto app = startKelvane(machine, [](QSettings& settings) {
            settings.setValue(SettingsKeys::activePresetID, QString::fromStdString(FanPreset::defaultFullBlastID().text()));
        });
        if (!waitFor([&] { return fansForced(machine); })) {
            std::printf("run %d: the program never forced the fans\n%s", run, app->stderrText().c_str());
            continue;
        }
        if (!test::stall(machine.device.process().pid())) continue;
        // A timer poll is in the device by now, and stays there.
        std::this_thread::sleep_for(2500ms);
        const auto lock = machine.home / "runtime" / "app.vantrel.kelvane.lock";
        const auto start = Clock::now();
        app->signal(SIGTERM);
        std::optional<Clock::time_point> freedAt;
        while (app->running() && Clock::now() - start < 60s) {
            if (!freedAt && lockFree(lock)) freedAt = Clock::now();
            std::this_thread::sleep_for(2ms);
        }
        const auto endedAt = Clock::now();
        if (!freedAt) freedAt = endedAt;
        ended.push_back(milliseconds(endedAt - start));
        lockReleased.push_back(milliseconds(*freedAt - start));
        test::resume(machine.device.process().pid());
    }
    printRow("quit, device stalled: SIGTERM to the program's end", ended, "ms");
    printRow("quit, device stalled: SIGTERM to the instance lock free", lockReleased, "ms");
}

double daemonLimit(const test::Daemon& daemon) {
    try {
        return HelperIPCClient(daemon.socketPath()).send(HelperRequest(HelperAction::ping), 2).failsafeTempC().value_or(-1);
    } catch (const std::exception&) {
        return -1;
    }
}

void limitAfterQuickRestarts(int runs) {
    std::vector<double> reached;
    int held85 = 0;
    for (int run = 0; run < runs; ++run) {
        Machine machine;
        auto app = startKelvane(machine, [](QSettings& settings) { settings.setValue(SettingsKeys::failsafeTempC, 85.0); });
        // The first daemon gets the stored limit from the start-up refresh.
        if (!waitFor([&] { return daemonLimit(*machine.daemon) == 85; })) {
            std::printf("run %d: the first daemon never got 85\n%s", run, app->stderrText().c_str());
            continue;
        }
        // Restart, and restart the new daemon 0.2 s after it got the limit.
        machine.daemon->kill();
        machine.daemon = std::make_unique<test::Daemon>(machine.root.path());
        if (!waitFor([&] { return daemonLimit(*machine.daemon) == 85; })) {
            std::printf("run %d: the second daemon never got 85\n", run);
            continue;
        }
        std::this_thread::sleep_for(200ms);
        machine.daemon->kill();
        machine.daemon = std::make_unique<test::Daemon>(machine.root.path());
        const auto started = Clock::now();
        std::optional<double> at;
        while (Clock::now() - started < 10s) {
            if (!at && daemonLimit(*machine.daemon) == 85) at = milliseconds(Clock::now() - started);
            std::this_thread::sleep_for(20ms);
        }
        const double held = daemonLimit(*machine.daemon);
        std::printf("run %d: the third daemon holds %.1f °C after 10 s%s\n", run, held,
                    at ? (", reached 85 after " + std::to_string(static_cast<int>(*at)) + " ms").c_str() : "");
        if (held == 85) ++held85;
        if (at) reached.push_back(*at);
        app->signal(SIGTERM);
        app->wait(30s);
    }
    std::printf("limit after two restarts 0.2 s apart: %d of %d third daemons hold 85 °C after 10 s\n", held85, runs);
    printRow("limit after two restarts: third daemon's start to 85 °C", reached, "ms");
}

}  // namespace

int main(int argc, char** argv) {
    // A run count as the only argument; anything else (the other benchmarks'
    // options) keeps five.
    const int given = argc == 2 ? std::atoi(argv[1]) : 0;
    const int runs = given > 0 ? given : 5;
    quitWithAStalledDevice(runs);
    limitAfterQuickRestarts(runs);
    return 0;
}
