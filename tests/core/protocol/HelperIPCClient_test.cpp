#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/HelperIPCClient.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "protocol/WireJSON.hpp"
#include "support/Sockets.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

using namespace std::chrono_literals;
using test::writeAll;

int boundSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed: " + path);
    return fd;
}

// A one-connection stand-in for the daemon: accepts, reads the request line
// and hands the connection to the test's script.
class FakeDaemon {
public:
    using Script = std::function<void(int fd, const std::atomic<bool>& released)>;

    explicit FakeDaemon(Script script, std::string path = {}) : path_(path.empty() ? (dir_ / "d.sock").string() : path) {
        listener_ = boundSocket(path_);
        ::listen(listener_, 4);
        thread_ = std::thread([this, script = std::move(script)] {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buffer[4096];
            while (received_.find('\n') == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                received_.append(buffer, static_cast<std::size_t>(n));
            }
            script(fd, released_);
            ::close(fd);
        });
    }
    ~FakeDaemon() {
        release();
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    const std::string& path() const { return path_; }
    // Read after the exchange: what the client sent.
    std::string received() {
        release();
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    // Lets a script that holds the connection open go on.
    void release() { released_ = true; }

private:
    test::TempDir dir_;
    std::string path_;
    int listener_ = -1;
    std::string received_;
    std::atomic<bool> released_{false};
    std::thread thread_;
};

const std::string kOkReply = R"({"ok":true,"protocolVersion":1,"message":"pong"})";

FakeDaemon::Script reply(std::vector<std::string> chunks) {
    return [chunks = std::move(chunks)](int fd, const std::atomic<bool>&) {
        for (const auto& chunk : chunks) {
            writeAll(fd, chunk);
            std::this_thread::sleep_for(20ms);
        }
    };
}

HelperClientError::Kind failureOf(const HelperIPCClient& client, int timeoutSeconds = 2) {
    try {
        client.send(HelperRequest(HelperAction::status), timeoutSeconds);
    } catch (const HelperClientError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "exchange unexpectedly succeeded";
    return HelperClientError::Kind::connectFailed;
}

TEST(HelperClientErrorTest, DescriptionsAreExact) {
    EXPECT_EQ(HelperClientError::connectFailed(2).errorDescription(),
              "Kelvane helper daemon is not running (errno=2).");
    EXPECT_STREQ(HelperClientError::connectFailed(ECONNREFUSED).what(),
                 ("Kelvane helper daemon is not running (errno=" + std::to_string(ECONNREFUSED) + ").").c_str());
    EXPECT_EQ(HelperClientError::socketCreationFailed().errorDescription(), "Failed to create local IPC socket.");
    EXPECT_EQ(HelperClientError::writeFailed().errorDescription(), "Failed to send command to helper daemon.");
    EXPECT_EQ(HelperClientError::readFailed().errorDescription(), "Failed to read reply from helper daemon.");
    EXPECT_EQ(HelperClientError::invalidResponse().errorDescription(), "Invalid JSON reply from helper daemon.");
    EXPECT_EQ(HelperClientError::connectTimedOut(EAGAIN, 8).errorDescription(),
              "Kelvane helper daemon is busy or not answering: it did not take the connection within 8 s (errno=" +
                  std::to_string(EAGAIN) + "). Nothing was sent; it may serve a request tried again later.");
    EXPECT_EQ(HelperClientError::replyTimedOut(3).errorDescription(),
              "Kelvane helper daemon is busy or not answering: no reply within 3 s. The request was sent and may "
              "still be carried out later.");
}

// The one rule every client goes by: only a connect that finds nobody
// listening (or none tried) means no daemon; a time-out or a reply that is
// none is a busy one; a connection closed unanswered is what the client
// found after it, and one that tells no more is no refusal.
TEST(HelperClientErrorTest, EachFailureSaysWhetherADaemonIsThere) {
    using Presence = HelperClientError::DaemonPresence;
    const std::vector<std::pair<HelperClientError, Presence>> cases = {
        {HelperClientError::connectFailed(ENOENT), Presence::absent},
        {HelperClientError::connectFailed(ECONNREFUSED), Presence::absent},
        {HelperClientError::socketCreationFailed(), Presence::absent},
        {HelperClientError::connectTimedOut(EAGAIN, 8), Presence::busy},
        {HelperClientError::replyTimedOut(8), Presence::busy},
        {HelperClientError::invalidResponse(), Presence::busy},
        {HelperClientError::writeFailed(), Presence::busy},
        {HelperClientError::readFailed(), Presence::busy},
        {HelperClientError::writeFailed(Presence::refused), Presence::refused},
        {HelperClientError::readFailed(Presence::absent), Presence::absent},
    };
    for (const auto& [error, presence] : cases) EXPECT_EQ(error.daemonPresence(), presence) << error.what();
}

TEST(HelperClientErrorTest, PrintsItsKindAndText) {
    EXPECT_EQ(::testing::PrintToString(HelperClientError::connectFailed(2)),
              "HelperClientError::connectFailed (\"Kelvane helper daemon is not running (errno=2).\")");
    EXPECT_EQ(::testing::PrintToString(HelperClientError::readFailed(HelperClientError::DaemonPresence::refused)),
              "HelperClientError::readFailed (\"Failed to read reply from helper daemon.\"), daemon refused");
}

TEST(HelperIPCClientTest, SendsOneLineAndDecodesTheReply) {
    FakeDaemon daemon(reply({kOkReply + "\n"}));
    const HelperIPCClient client(daemon.path());
    const HelperRequest request(HelperAction::setAllFans, std::nullopt, std::nullopt, std::vector<double>{1500, 1800});
    const HelperResponse response = client.send(request, 2);
    EXPECT_TRUE(response.ok());
    EXPECT_EQ(response.message(), "pong");
    EXPECT_EQ(daemon.received(), request.encode() + "\n");
}

TEST(HelperIPCClientTest, AssemblesRepliesThatArriveInPieces) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
    };
    const Case cases[] = {
        {"split", {kOkReply.substr(0, 5), kOkReply.substr(5, 20), kOkReply.substr(25) + "\n"}},
        {"no line feed, then close", {kOkReply}},
    };
    for (const auto& c : cases) {
        FakeDaemon daemon(reply(c.chunks));
        const HelperResponse response = HelperIPCClient(daemon.path()).send(HelperRequest(HelperAction::ping), 2);
        EXPECT_EQ(response.message(), "pong") << c.name;
    }
}

TEST(HelperIPCClientTest, StopsReadingAtTheLineFeed) {
    // The daemon sends more only when the client is still reading after the
    // line, well before the client's own time-out; a client that stops at the
    // line feed hangs up first and never sees it.
    FakeDaemon daemon([](int fd, const std::atomic<bool>&) {
        writeAll(fd, kOkReply + "\n");
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char byte;
        if (::recv(fd, &byte, 1, 0) != 0) writeAll(fd, "garbage after the line");
    });
    EXPECT_EQ(HelperIPCClient(daemon.path()).send(HelperRequest(HelperAction::ping), 30).message(), "pong");
}

TEST(HelperIPCClientTest, ReportsBadRepliesAsTheirErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        HelperClientError::Kind expected;
    };
    const Case cases[] = {
        {"closed without a byte", {}, HelperClientError::Kind::readFailed},
        {"trailing bytes in the same read", {kOkReply + "\n{\"ok\":false}"}, HelperClientError::Kind::invalidResponse},
        {"not JSON", {"hello\n"}, HelperClientError::Kind::invalidResponse},
        {"missing protocolVersion", {"{\"ok\":true}\n"}, HelperClientError::Kind::invalidResponse},
        {"cut short", {kOkReply.substr(0, 10)}, HelperClientError::Kind::invalidResponse},
    };
    for (const auto& c : cases) {
        FakeDaemon daemon(reply(c.chunks));
        EXPECT_EQ(failureOf(HelperIPCClient(daemon.path())), c.expected) << c.name;
    }
}

TEST(HelperIPCClientTest, RepliesAreReadUpToTheCap) {
    const std::string head = R"({"ok":true,"protocolVersion":1,"message":")";
    const std::string tail = "\"}\n";
    constexpr std::size_t cap = 1048576;  // 1 MiB
    struct Case {
        const char* name;
        std::size_t bytes;  // the whole reply, line feed included
        bool read;
    };
    const Case cases[] = {
        {"the cap exactly", cap, true},
        // Well past the cap and the last read that reached it: cut short.
        {"past the cap", cap + 65536, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message(c.bytes - head.size() - tail.size(), 'x');
        FakeDaemon daemon(reply({head + message + tail}));
        const HelperIPCClient client(daemon.path());
        if (c.read) {
            const std::optional<std::string> got = client.send(HelperRequest(HelperAction::ping), 2).message();
            EXPECT_TRUE(got == message) << "a message of " << (got ? got->size() : 0) << " bytes";
        } else {
            EXPECT_EQ(failureOf(client), HelperClientError::Kind::invalidResponse);
        }
    }
}

TEST(HelperIPCClientTest, StopsReadingAnEndlessReplyAtTheCap) {
    std::atomic<std::size_t> written{0};
    FakeDaemon daemon([&](int fd, const std::atomic<bool>&) {
        writeAll(fd, R"({"ok":true,"protocolVersion":1,"message":")");
        const std::string chunk(65536, 'x');
        // Stops when the client hangs up; the bound keeps a broken client
        // from running the test forever.
        while (written < 64u * 1048576 && writeAll(fd, chunk)) written += chunk.size();
    });
    EXPECT_EQ(failureOf(HelperIPCClient(daemon.path())), HelperClientError::Kind::invalidResponse);
    daemon.received();
    EXPECT_LT(written.load(), 64u * 1048576);
}

// Writes `first`, then keeps the connection open and silent until the test
// releases it. Only a client that ignores its time-out meets the bound, far
// beyond any time-out the tests use; `hungUpFirst` then says so.
FakeDaemon::Script silentAfter(std::string first, std::atomic<bool>& hungUpFirst) {
    return [first = std::move(first), &hungUpFirst](int fd, const std::atomic<bool>& released) {
        if (!first.empty()) writeAll(fd, first);
        const auto bound = std::chrono::steady_clock::now() + 30s;
        while (!released) {
            if (std::chrono::steady_clock::now() > bound) {
                hungUpFirst = true;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    };
}

TEST(HelperIPCClientTest, TimesOutOnASilentDaemon) {
    // A zero or negative time-out still means one second, not "forever".
    for (const int timeout : {0, -5}) {
        SCOPED_TRACE(timeout);
        std::atomic<bool> hungUpFirst{false};
        FakeDaemon daemon(silentAfter("", hungUpFirst));
        try {
            HelperIPCClient(daemon.path()).send(HelperRequest(HelperAction::status), timeout);
            ADD_FAILURE() << "exchange unexpectedly succeeded";
        } catch (const HelperClientError& e) {
            // Busy or stuck, not absent: the request is with it.
            EXPECT_EQ(e, HelperClientError::replyTimedOut(1));
        }
        daemon.received();
        EXPECT_FALSE(hungUpFirst) << "the client waited for the daemon to hang up";
    }
}

TEST(HelperIPCClientTest, PartialReplyThenSilenceIsInvalid) {
    std::atomic<bool> hungUpFirst{false};
    FakeDaemon daemon(silentAfter(R"({"ok":tr)", hungUpFirst));
    EXPECT_EQ(failureOf(HelperIPCClient(daemon.path()), 1), HelperClientError::Kind::invalidResponse);
    daemon.received();
    EXPECT_FALSE(hungUpFirst) << "the client waited for the daemon to hang up";
}

TEST(HelperIPCClientTest, ConnectFailuresCarryTheErrno) {
    test::TempDir dir;
    const std::string missing = (dir / "absent.sock").string();
    try {
        HelperIPCClient(missing).send(HelperRequest(HelperAction::ping), 1);
        FAIL();
    } catch (const HelperClientError& e) {
        EXPECT_EQ(e, HelperClientError::connectFailed(ENOENT));
    }

    // Bound but not listening: the kernel refuses the connection.
    const std::string refusing = (dir / "refuse.sock").string();
    const int fd = boundSocket(refusing);
    try {
        HelperIPCClient(refusing).send(HelperRequest(HelperAction::ping), 1);
        FAIL();
    } catch (const HelperClientError& e) {
        EXPECT_EQ(e, HelperClientError::connectFailed(ECONNREFUSED));
        EXPECT_EQ(e.errorDescription(),
                  "Kelvane helper daemon is not running (errno=" + std::to_string(ECONNREFUSED) + ").");
    }
    ::close(fd);
}

// A daemon whose queue of connections is full (clients holding theirs while
// it serves another) is there: the connect waits out the time-out and fails
// with EAGAIN, which used to read "not running".
TEST(HelperIPCClientTest, AFullConnectionQueueIsABusyDaemonNotAnAbsentOne) {
    test::TempDir dir;
    const std::string path = (dir / "busy.sock").string();
    const int listener = boundSocket(path);
    ASSERT_EQ(::listen(listener, 0), 0);
    const std::vector<int> held = test::fillConnectionQueue(path);
    ASSERT_FALSE(held.empty());
    ASSERT_LT(held.size(), 64u) << "the queue never filled";

    try {
        HelperIPCClient(path).send(HelperRequest(HelperAction::ping), 1);
        ADD_FAILURE() << "exchange unexpectedly succeeded";
    } catch (const HelperClientError& e) {
        EXPECT_EQ(e, HelperClientError::connectTimedOut(EAGAIN, 1));
        EXPECT_EQ(e.daemonPresence(), HelperClientError::DaemonPresence::busy);
    }
    EXPECT_FALSE(HelperIPCClient(path).isReachable());
    for (const int fd : held) ::close(fd);
    ::close(listener);
}

TEST(HelperIPCClientTest, SocketPathLimitIs103Characters) {
    test::TempDir dir;
    auto pathOfLength = [&](std::size_t length) {
        std::string p = dir.path().string() + "/";
        if (p.size() >= length) throw std::runtime_error("temporary folder path too long: " + p);
        p.append(length - p.size(), 'p');
        return p;
    };
    const std::string longest = pathOfLength(103);
    FakeDaemon daemon(reply({kOkReply + "\n"}), longest);
    EXPECT_TRUE(HelperIPCClient(longest).send(HelperRequest(HelperAction::ping), 2).ok());

    // The kernel would take these; the client keeps the portable limit.
    for (const std::size_t length : {104u, 107u, 200u})
        EXPECT_EQ(failureOf(HelperIPCClient(pathOfLength(length))), HelperClientError::Kind::socketCreationFailed)
            << length;
}

TEST(HelperIPCClientTest, ADaemonThatHangsUpMidRequestIsAWriteFailure) {
    // Far more than a socket buffer holds, so the client is still writing
    // when the peer is gone: an error for the exchange, no SIGPIPE for the
    // process.
    test::TempDir dir;
    const std::string path = (dir / "d.sock").string();
    const int listener = boundSocket(path);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread hangUp([listener] {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) ::close(fd);
    });
    const HelperRequest huge(HelperAction::setAllFans, std::nullopt, std::nullopt,
                             std::vector<double>(200000, 1234.5));
    try {
        HelperIPCClient(path).send(huge, 5);
        ADD_FAILURE() << "exchange unexpectedly succeeded";
    } catch (const HelperClientError& e) {
        EXPECT_EQ(e.kind(), HelperClientError::Kind::writeFailed);
    }
    hangUp.join();
    ::close(listener);
}

// How a stand-in daemon ends the one exchange it gets, without a reply.
enum class Ending {
    // Closes the connection at once, unread, and goes on listening: the
    // daemon's way with a user who is neither root nor at the console.
    refuses,
    // Reads the request, then closes and removes its socket and closes the
    // connection: a daemon that stops while a request waits on it.
    stopsAfterReading,
    // Closes its socket with the connection still in its queue, which
    // resets it.
    stopsWithTheConnectionQueued,
    // Stops after reading, and another process listens there before the
    // connection closes: a daemon started again at once.
    isRestartedAfterReading,
    // Reads the request and says nothing until the client hangs up.
    staysSilent,
};

// Waits up to 30 s for `fd` to become readable (a connection queued, bytes
// or a hang-up arrived).
void awaitReadable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, 30000);
}

// Reads up to a line feed, the client's hang-up, or 30 s.
void readLine(int fd) {
    char buffer[4096];
    while (true) {
        awaitReadable(fd);
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n <= 0 || std::memchr(buffer, '\n', static_cast<std::size_t>(n)) != nullptr) return;
    }
}

// Another process listening at `path` until `release` is closed. It closes
// its copy of `connection`, so that the caller's close ends it.
pid_t listenInAnotherProcess(const std::string& path, int connection, int& release) {
    int ready[2];
    int hold[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    if (::pipe(hold) != 0) throw std::runtime_error("pipe failed");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        ::close(connection);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), 0666) != 0 || ::listen(fd, 4) != 0)
            ::_exit(1);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        // Until the test lets go, or ends.
        while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char byte = 0;
    const bool listening = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    release = hold[1];
    if (!listening) throw std::runtime_error("the other listener did not start");
    return child;
}

// A daemon at a socket anyone may connect to, ending its one exchange as
// told; what it leaves listening stays until it goes.
class StandInDaemon {
public:
    StandInDaemon(std::string path, Ending ending) : path_(std::move(path)) {
        listener_ = boundSocket(path_);
        ::chmod(path_.c_str(), 0666);
        ::listen(listener_, 4);
        thread_ = std::thread([this, ending] { serve(ending); });
    }
    ~StandInDaemon() {
        thread_.join();
        if (listener_ >= 0) ::close(listener_);
        if (other_ > 0) {
            ::close(release_);
            ::waitpid(other_, nullptr, 0);
        }
    }

private:
    void serve(Ending ending) {
        awaitReadable(listener_);
        if (ending == Ending::stopsWithTheConnectionQueued) return stopListening();
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (ending == Ending::refuses) {
            ::close(fd);
            return;
        }
        readLine(fd);
        if (ending == Ending::staysSilent) readLine(fd);
        if (ending != Ending::staysSilent) {
            stopListening();
            ::unlink(path_.c_str());
        }
        if (ending == Ending::isRestartedAfterReading) other_ = listenInAnotherProcess(path_, fd, release_);
        ::close(fd);
    }
    void stopListening() {
        ::close(listener_);
        listener_ = -1;
    }

    std::string path_;
    int listener_ = -1;
    pid_t other_ = -1;
    int release_ = -1;
    std::thread thread_;
};

using Presence = HelperClientError::DaemonPresence;

struct Failure {
    HelperClientError::Kind kind;
    Presence presence;
};

// One status exchange with the daemon at `path`, as `uid` when one is given
// (in a child process, which needs root): how it failed, if it did.
std::optional<Failure> failureAs(std::optional<uid_t> uid, const std::string& path, int timeoutSeconds) {
    auto attempt = [&]() -> std::optional<Failure> {
        try {
            HelperIPCClient(path).send(HelperRequest(HelperAction::status), timeoutSeconds);
        } catch (const HelperClientError& e) {
            return Failure{e.kind(), e.daemonPresence()};
        }
        return std::nullopt;
    };
    if (!uid) return attempt();
    const pid_t child = ::fork();
    if (child == 0) {
        // Its copies of the stand-in's sockets would keep them open.
        if (::close_range(3, ~0U, 0) != 0) ::_exit(100);
        if (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0) ::_exit(100);
        const std::optional<Failure> failure = attempt();
        ::_exit(failure ? static_cast<int>(failure->kind) * 4 + static_cast<int>(failure->presence) : 101);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) >= 100)
        return std::nullopt;
    return Failure{static_cast<HelperClientError::Kind>(WEXITSTATUS(status) / 4),
                   static_cast<Presence>(WEXITSTATUS(status) % 4)};
}

// A connection closed without a reply is told apart by what the socket
// shows afterwards: the same daemon still listening refuses this user (never
// root, whom it always serves); nobody there, it stopped; another process
// there, the one that closed it stopped. Where the client is root, each case
// runs as root and as another user.
TEST(HelperIPCClientTest, AConnectionClosedUnansweredIsARefusalOnlyWhereTheSameDaemonStillListens) {
    using Kind = HelperClientError::Kind;
    struct Case {
        const char* name;
        Ending ending;
        std::vector<Kind> kinds;  // the daemon may close before or after the request is written
        Presence asRoot;
        Presence asAnotherUser;
    };
    const Case cases[] = {
        {"refuses", Ending::refuses, {Kind::readFailed, Kind::writeFailed}, Presence::busy, Presence::refused},
        {"stops after reading", Ending::stopsAfterReading, {Kind::readFailed}, Presence::absent, Presence::absent},
        {"stops with the connection queued", Ending::stopsWithTheConnectionQueued,
         {Kind::readFailed, Kind::writeFailed}, Presence::absent, Presence::absent},
        {"is restarted after reading", Ending::isRestartedAfterReading, {Kind::readFailed}, Presence::busy,
         Presence::busy},
        {"stays silent", Ending::staysSilent, {Kind::replyTimedOut}, Presence::busy, Presence::busy},
    };
    test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const bool root = ::geteuid() == 0;
    std::vector<std::optional<uid_t>> users = {std::nullopt};
    if (root) users.push_back(65534);  // nobody
    int run = 0;
    for (const Case& c : cases) {
        for (const std::optional<uid_t>& user : users) {
            const bool asRoot = root && !user;
            SCOPED_TRACE(std::string(c.name) + (asRoot ? " (root)" : " (another user)"));
            const std::string path = (dir / ("d" + std::to_string(run++) + ".sock")).string();
            std::optional<Failure> failure;
            {
                StandInDaemon daemon(path, c.ending);
                failure = failureAs(user, path, 1);
            }
            ASSERT_TRUE(failure) << "the exchange did not fail";
            EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), failure->kind), c.kinds.end())
                << static_cast<int>(failure->kind);
            EXPECT_EQ(failure->presence, asRoot ? c.asRoot : c.asAnotherUser);
        }
    }
}

TEST(HelperIPCClientTest, UnencodableRequestSendsNothing) {
    FakeDaemon daemon(reply({kOkReply + "\n"}));
    const HelperIPCClient client(daemon.path());
    EXPECT_THROW(client.send(HelperRequest(HelperAction::setFan, 0, std::numeric_limits<double>::infinity()), 1),
                 ProtocolEncodingError);
    EXPECT_EQ(daemon.received(), "");
}

TEST(HelperIPCClientTest, IsReachableOnlyWhenAPingSucceeds) {
    test::TempDir dir;
    EXPECT_FALSE(HelperIPCClient((dir / "none.sock").string()).isReachable());
    {
        FakeDaemon daemon(reply({R"({"ok":false,"protocolVersion":1,"message":"no"})" "\n"}));
        EXPECT_FALSE(HelperIPCClient(daemon.path()).isReachable());
    }
    FakeDaemon daemon(reply({kOkReply + "\n"}));
    EXPECT_TRUE(HelperIPCClient(daemon.path()).isReachable());
    EXPECT_EQ(nlohmann::json::parse(daemon.received()), (nlohmann::json{{"version", 1}, {"action", "ping"}}));
}

TEST(HelperIPCClientTest, DefaultSocketPathFollowsTheSystemRoot) {
    test::TempDir root;
    {
        test::ScopedEnv env("KELVANE_ROOT", root.path().string());
        EXPECT_EQ(HelperIPCClient().socketPath(), root.path().string() + "/var/run/kelvane.sock");
    }
    test::ScopedEnv unset("KELVANE_ROOT", "");
    EXPECT_EQ(HelperIPCClient::defaultSocketPath(), KelvaneConstants::socketPath);
}

}  // namespace
}  // namespace kelvane
