// The client tells when its request has gone out, before it waits for the
// reply: the application's quit relies on that and not on the reply.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/HelperIPCClient.hpp"
#include "support/Sockets.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

TEST(HelperIPCClientWritten, ReportsTheWriteBeforeTheReplyArrives) {
    test::TempDir dir;
    const std::string path = (dir / "d.sock").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    std::atomic<bool> written{false};
    std::string received;
    // Answers only once the client has said its request is out.
    std::thread daemon([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        char buffer[4096];
        while (received.find('\n') == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            received.append(buffer, static_cast<size_t>(n));
        }
        for (int i = 0; i < 3000 && !written; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        test::writeAll(fd, R"({"ok":true,"protocolVersion":1,"message":"pong"})" "\n");
        ::close(fd);
    });

    const HelperResponse reply =
        HelperIPCClient(path).send(HelperRequest(HelperAction::ping), 10, [&] { written = true; });
    daemon.join();
    ::close(listener);
    EXPECT_EQ(reply.message(), "pong");
    EXPECT_EQ(received, R"({"action":"ping","version":1})" "\n");
}

}  // namespace
}  // namespace kelvane
