// One csmc_read_key (a key-info and a read command) against the running
// virtual SMC device, next to the floor it stands on: a bare 80-byte round
// trip over a UNIX stream socket to an in-bench echo server.

#include "csmc/csmc.h"

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

// Set in main before any benchmark runs; main exits before running them when csmc_open returns 0,
// so BM_CsmcReadKey never sees that value.
io_connect_t gConnection = 0;
std::string gEchoPath;

// Packs the four characters big-endian, the first in the top byte: for "F0Ac", 'F' lands in bits
// 24 to 31 and 'c' in bits 0 to 7. Each char is cast to uint8_t first so a byte above 0x7F cannot
// sign-extend into the higher bits. The array reference of size 5 admits only a four-character
// literal plus its terminator.
uint32_t fourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

// A stream recv may return fewer bytes than asked, so this loops until all `size` bytes have
// arrived; an error or the peer closing (0) returns false with the buffer partly filled.
bool readFull(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE, which
// would end the whole benchmark process.
bool writeFull(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path of exactly its size is already too
    // long.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Echoes 80-byte records, one connection at a time, until the listener closes.
class EchoServer {
public:
    // Binds and listens before the thread starts, so a client that connects once the constructor
    // returns finds the socket ready; any failure throws and no thread is started.
    explicit EchoServer(const std::string& path) {
        sockaddr_un address = addressOf(path);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            throw std::runtime_error("echo server cannot listen");
        thread_ = std::thread([this] {
            int fd;
            while ((fd = ::accept(listener_, nullptr, nullptr)) >= 0) {
                uint8_t record[80];
                // Ends when the client closes or either side fails; the next accept then serves
                // the following client.
                while (readFull(fd, record, sizeof record) && writeFull(fd, record, sizeof record)) {
                }
                ::close(fd);
            }
        });
    }
    // Shutting down the listener makes the accept blocked in the thread fail, which ends its loop
    // so join can return; the descriptor is closed only after the join, while nothing uses it any
    // more.
    ~EchoServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }

private:
    int listener_ = -1;
    std::thread thread_;
};

void BM_CsmcReadKey(benchmark::State& state) {
    const uint32_t key = fourCC("F0Ac");
    csmc_value value;
    for (auto _ : state) {
        if (csmc_read_key(gConnection, key, &value) != 0) {
            state.SkipWithError("csmc_read_key failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_CsmcReadKey);

// One connection is opened before the loop and reused, so each iteration times only the write and
// the read back, never a connect.
void BM_UnixSocketRoundTrip80(benchmark::State& state) {
    sockaddr_un address = addressOf(gEchoPath);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot connect to the echo server");
        if (fd >= 0) ::close(fd);
        return;
    }
    uint8_t record[80] = {1, 2, 3};
    for (auto _ : state) {
        if (!writeFull(fd, record, sizeof record) || !readFull(fd, record, sizeof record)) {
            state.SkipWithError("echo round trip failed");
            break;
        }
        benchmark::DoNotOptimize(record);
    }
    ::close(fd);
}
BENCHMARK(BM_UnixSocketRoundTrip80);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The root, the environment variable and the device are set up before csmc_open; they are
    // destroyed in reverse order when main returns.
    kelvane::test::TempDir root;
    kelvane::test::ScopedEnv env("KELVANE_ROOT", root.path().string());
    kelvane::test::VirtualDevice device(root.path(), "mode-keys");
    gConnection = csmc_open();
    if (gConnection == 0) {
        std::fprintf(stderr, "bench_csmc: cannot open the virtual SMC device\n");
        return 1;
    }
    gEchoPath = (root.path() / "echo.sock").string();
    auto echo = std::make_unique<EchoServer>(gEchoPath);

    std::printf("csmc_read_key is two device round trips (key info, then read).\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The echo server is joined and the connection closed explicitly, while the device and the
    // temporary root still exist.
    echo.reset();
    csmc_close(gConnection);
    return 0;
}
