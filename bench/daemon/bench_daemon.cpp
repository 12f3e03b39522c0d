// Round trips to a running kelvane-helper (on the virtual SMC device), next
// to a bare UNIX-socket echo measured in the same run: one connection per
// exchange on both sides, as the daemon's clients do. A direct readFans()
// from this process shows how much of a status or setAllFans is the device.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "protocol/HelperIPCClient.hpp"
#include "smc/SMCClient.hpp"
#include "support/Daemon.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

const kelvane::HelperIPCClient* gClient = nullptr;
kelvane::SMCClient* gSMC = nullptr;
std::string gEchoPath;

// Reads one line and writes it back, one connection at a time.
void runEchoServer(int listener, const std::atomic<bool>& stop) {
    char buffer[4096];
    while (!stop) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::string line;
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            line.append(buffer, static_cast<size_t>(n));
            if (line.find('\n') != std::string::npos) break;
        }
        send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        close(fd);
    }
}

void BM_BareEcho(benchmark::State& state) {
    const std::string line = R"({"version":1,"action":"ping"})" "\n";
    char buffer[4096];
    for (auto _ : state) {
        const int fd = kelvane::test::connectUnixSocket(gEchoPath);
        send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        std::string reply;
        ssize_t n;
        while (reply.find('\n') == std::string::npos && (n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<size_t>(n));
        close(fd);
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_BareEcho)->Unit(benchmark::kMicrosecond);

void roundTrip(benchmark::State& state, const kelvane::HelperRequest& request) {
    for (auto _ : state) {
        const kelvane::HelperResponse reply = gClient->send(request, 5);
        if (!reply.ok()) state.SkipWithError(reply.message().value_or("refused").c_str());
        benchmark::DoNotOptimize(reply);
    }
}

void BM_Ping(benchmark::State& state) { roundTrip(state, kelvane::HelperRequest(kelvane::HelperAction::ping)); }
BENCHMARK(BM_Ping)->Unit(benchmark::kMicrosecond);

void BM_Status(benchmark::State& state) { roundTrip(state, kelvane::HelperRequest(kelvane::HelperAction::status)); }
BENCHMARK(BM_Status)->Unit(benchmark::kMicrosecond);

void BM_SetAllFans(benchmark::State& state) {
    roundTrip(state, kelvane::HelperRequest(kelvane::HelperAction::setAllFans, std::nullopt, std::nullopt,
                                            std::vector<double>{2400, 2600}));
}
BENCHMARK(BM_SetAllFans)->Unit(benchmark::kMicrosecond);

void BM_ReadFansDirect(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(gSMC->readFans());
}
BENCHMARK(BM_ReadFansDirect)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvane::test::TempDir root;
    kelvane::test::VirtualDevice device(root.path(), "mode-keys");
    kelvane::test::Daemon daemon(root.path());
    kelvane::test::ScopedEnv env("KELVANE_ROOT", root.path().string());
    kelvane::SMCClient smc;
    gSMC = &smc;
    const kelvane::HelperIPCClient client(daemon.socketPath());
    gClient = &client;

    gEchoPath = (root / "echo.sock").string();
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, gEchoPath.c_str(), sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0) {
        std::perror("echo socket");
        return 1;
    }
    std::atomic<bool> stop{false};
    std::thread echo(runEchoServer, listener, std::cref(stop));

    std::printf("kelvane-helper on the virtual device (mode-keys, 2 fans); echo: one line per connection\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    client.send(kelvane::HelperRequest(kelvane::HelperAction::setAuto), 5);
    stop = true;
    shutdown(listener, SHUT_RDWR);
    echo.join();
    close(listener);
    return 0;
}
