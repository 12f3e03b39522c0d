// Round trips to a running kelvane-helper (on the virtual SMC device), next
// to a bare UNIX-socket echo measured in the same run: one connection per
// exchange on both sides, as the daemon's clients do, and each server a
// process of its own, so both round trips pay for switching to another
// process. A direct readFans() from this process shows how much of a status
// or setAllFans is the device.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "protocol/HelperIPCClient.hpp"
#include "smc/SMCClient.hpp"
#include "support/Daemon.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

const kelvane::HelperIPCClient* gClient = nullptr;
kelvane::SMCClient* gSMC = nullptr;
std::string gEchoPath;

// Reads one line and writes it back, one connection at a time, until killed.
[[noreturn]] void runEchoServer(int listener) {
    char line[4096];
    while (true) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::size_t size = 0;
        ssize_t n;
        while (size < sizeof line && (n = recv(fd, line + size, sizeof line - size, 0)) > 0) {
            size += static_cast<std::size_t>(n);
            if (std::memchr(line, '\n', size)) break;
        }
        send(fd, line, size, MSG_NOSIGNAL);
        close(fd);
    }
}

// The echo server in a child process, started while this one has no other
// thread yet; -1 when it could not be started.
pid_t startEchoServer(const std::string& path) {
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0) {
        std::perror("echo socket");
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Gone with the benchmark, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        runEchoServer(listener);
    }
    close(listener);
    if (child < 0) std::perror("fork");
    return child;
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
    gEchoPath = (root / "echo.sock").string();
    const pid_t echo = startEchoServer(gEchoPath);
    if (echo < 0) return 1;

    kelvane::test::VirtualDevice device(root.path(), "mode-keys");
    kelvane::test::Daemon daemon(root.path());
    kelvane::test::ScopedEnv env("KELVANE_ROOT", root.path().string());
    kelvane::SMCClient smc;
    gSMC = &smc;
    const kelvane::HelperIPCClient client(daemon.socketPath());
    gClient = &client;

    std::printf("kelvane-helper on the virtual device (mode-keys, 2 fans); echo: another process, one line per "
                "connection\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    client.send(kelvane::HelperRequest(kelvane::HelperAction::setAuto), 5);
    kill(echo, SIGKILL);
    waitpid(echo, nullptr, 0);
    return 0;
}
