// The client tells which process took its connection and when its request
// has gone out, before it waits for the reply, and stops waiting once told
// the reply is no longer wanted: the application relies on all three.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/HelperIPCClient.hpp"
#include "support/Sockets.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

// A one-connection daemon that reads the request line, then replies "pong"
// once `replyNow` holds or 20 s have passed.
class SlowDaemon {
public:
    explicit SlowDaemon(std::function<bool()> replyNow) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0)
            throw std::runtime_error("cannot listen on " + path_);
        thread_ = std::thread([this, replyNow = std::move(replyNow)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            char buffer[4096];
            while (received_.find('\n') == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                received_.append(buffer, static_cast<size_t>(n));
            }
            for (int i = 0; i < 2000 && !replyNow() && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            test::writeAll(fd, R"({"ok":true,"protocolVersion":1,"message":"pong"})" "\n");
            ::close(fd);
        });
    }
    ~SlowDaemon() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    const std::string& path() const { return path_; }
    // Complete once the reply has gone (after the object's end at the latest).
    const std::string& received() const { return received_; }

private:
    test::TempDir dir_;
    std::string path_ = (dir_ / "d.sock").string();
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::string received_;
    std::thread thread_;
};

TEST(HelperIPCClientHooks, ReportsTheWriteBeforeTheReplyArrives) {
    std::atomic<bool> written{false};
    SlowDaemon daemon([&] { return written.load(); });
    // Were the write reported only with the reply, the daemon would answer
    // after 20 s, past the client's 10.
    const HelperResponse reply = HelperIPCClient(daemon.path())
                                     .send(HelperRequest(HelperAction::ping), 10,
                                           HelperExchangeHooks{[&] { written = true; }, {}, {}});
    EXPECT_EQ(reply.message(), "pong");
}

TEST(HelperIPCClientHooks, TellsWhichProcessHoldsTheOtherEnd) {
    SlowDaemon daemon([] { return true; });
    std::int64_t peer = -1;
    HelperExchangeHooks hooks;
    hooks.connected = [&](std::int64_t pid) { peer = pid; };
    EXPECT_EQ(HelperIPCClient(daemon.path()).send(HelperRequest(HelperAction::ping), 10, hooks).message(), "pong");
    EXPECT_EQ(peer, ::getpid());
}

TEST(HelperIPCClientHooks, AnAbandonedExchangeStopsWaitingForItsReply) {
    std::atomic<bool> written{false};
    std::atomic<bool> returned{false};
    SlowDaemon daemon([&] { return returned.load(); });
    // The reply would come within the client's 30 s; the caller gives up
    // first, once its request is out.
    try {
        HelperIPCClient(daemon.path())
            .send(HelperRequest(HelperAction::ping), 30,
                  HelperExchangeHooks{[&] { written = true; }, [&] { return written.load(); }, {}});
        ADD_FAILURE() << "the reply was waited for";
    } catch (const HelperClientError& error) {
        EXPECT_EQ(error.errorDescription(), "Failed to read reply from helper daemon.");
    }
    returned = true;
    EXPECT_TRUE(written);
}

// Waiting in slices for an abandonment that never comes still ends as the
// time-out it is, not as a reply that could not be read.
TEST(HelperIPCClientHooks, AReplyNotComingInTimeIsATimeOutWhileNotAbandoned) {
    std::atomic<bool> returned{false};
    SlowDaemon daemon([&] { return returned.load(); });
    try {
        HelperIPCClient(daemon.path())
            .send(HelperRequest(HelperAction::ping), 1, HelperExchangeHooks{{}, [] { return false; }, {}});
        ADD_FAILURE() << "the reply came";
    } catch (const HelperClientError& error) {
        EXPECT_EQ(error, HelperClientError::replyTimedOut(1));
    }
    returned = true;
}

}  // namespace
}  // namespace kelvane
