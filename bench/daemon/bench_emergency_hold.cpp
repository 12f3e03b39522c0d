// Request latency while the thermal failsafe holds an emergency on a machine
// whose thermal unlock never takes effect (the virtual device's ftst-unlock
// profile with "unlock never"): the fans cannot be forced, and the hold keeps
// trying. Measured on the real kelvane-helper and kelvane-vsmc processes:
// status and ping round trips, one after another, for a fixed window after
// the failsafe triggered, each with the application's status deadline.
// Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "protocol/HelperIPCClient.hpp"
#include "support/Daemon.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr auto kWindow = std::chrono::seconds(30);
constexpr auto kPause = std::chrono::milliseconds(50);
// The application's deadline for a status request.
constexpr int kDeadlineSeconds = 2;

struct Series {
    const char* name;
    kelvane::HelperAction action;
    std::vector<double> answered;  // round trips in ms
    int missed = 0;                // no reply within the deadline, or refused
};

void print(const Series& series) {
    std::vector<double> times = series.answered;
    std::sort(times.begin(), times.end());
    const auto at = [&](double fraction) {
        return times.empty() ? 0.0 : times[std::min(times.size() - 1, static_cast<size_t>(fraction * times.size()))];
    };
    std::printf("%-7s %4zu answered, %3d missed the %d s deadline; round trip median %8.2f ms, p95 %8.2f ms, "
                "max %8.2f ms\n",
                series.name, times.size(), series.missed, kDeadlineSeconds, at(0.5), at(0.95),
                times.empty() ? 0.0 : times.back());
}

}  // namespace

int main() {
    kelvane::test::TempDir root;
    kelvane::test::VirtualDevice device(root.path(), "ftst-unlock");
    device.ctl("unlock never");
    kelvane::test::Daemon daemon(root.path());
    const kelvane::HelperIPCClient client(daemon.socketPath());

    device.ctl("pin TC0P 99");
    const auto triggerDeadline = Clock::now() + std::chrono::seconds(30);
    while (daemon.process().stderrText().find("Thermal failsafe triggered") == std::string::npos) {
        if (Clock::now() > triggerDeadline) {
            std::fprintf(stderr, "the failsafe did not trigger:\n%s", daemon.process().stderrText().c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::vector<Series> series = {{"status", kelvane::HelperAction::status, {}, 0},
                                  {"ping", kelvane::HelperAction::ping, {}, 0}};
    bool emergencyReported = false;
    const auto end = Clock::now() + kWindow;
    for (size_t turn = 0; Clock::now() < end; ++turn) {
        Series& current = series[turn % series.size()];
        const auto start = Clock::now();
        try {
            const kelvane::HelperResponse reply = client.send(kelvane::HelperRequest(current.action), kDeadlineSeconds);
            const double elapsed = Milliseconds(Clock::now() - start).count();
            if (reply.ok() && elapsed <= kDeadlineSeconds * 1000.0) current.answered.push_back(elapsed);
            else ++current.missed;
            emergencyReported = emergencyReported || reply.emergencyActive().value_or(false);
        } catch (const std::exception&) {
            ++current.missed;
        }
        std::this_thread::sleep_for(kPause);
    }

    std::string refusal = "(no reply)";
    try {
        refusal = client.send(kelvane::HelperRequest(kelvane::HelperAction::setAllFans, std::nullopt, 3000.0),
                              kDeadlineSeconds)
                      .message()
                      .value_or("");
    } catch (const std::exception&) {
    }
    const auto fans = device.ctl("status").at("fans");
    std::printf("kelvane-helper on the virtual device (ftst-unlock, unlock never, core pinned at 99 C), "
                "%lld s after the failsafe triggered:\n",
                static_cast<long long>(kWindow.count()));
    for (const Series& s : series) print(s);
    std::printf("emergency reported: %s; fan modes %d, %d (3: system control)\n", emergencyReported ? "yes" : "no",
                fans.at(0).at("mode").get<int>(), fans.at(1).at("mode").get<int>());
    std::printf("setAllFans refused with: %s\n", refusal.c_str());
    std::printf("daemon log:\n%s", daemon.process().stderrText().c_str());
    daemon.stop();
    return 0;
}
