/*
 * Drives CurlHttpTransport and UpdateChecker against a real loopback HTTP server running on its
 * own thread. Each test gives the server a script that writes a reply, stalls or streams data,
 * then checks what the transport returns. It checks status and body, single-line error text for
 * timeouts, refused schemes and oversized bodies, and the request head the server saw. The tests
 * use plain HTTP, which a default-built transport refuses.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "update/CurlHttpTransport.hpp"
#include "update/UpdateChecker.hpp"
#include "support/Sockets.hpp"

namespace kelvane {
namespace {

using namespace std::chrono_literals;
using test::writeAll;

// A one-connection HTTP server on 127.0.0.1 with a port of the kernel's
// choosing. It reads the request head and hands the connection to a script.
class LocalHttpServer {
public:
    using Script = std::function<void(int fd, const std::atomic<bool>& released)>;

    // Binds port 0 (the address is zeroed) so the kernel picks a free port, then reads that port
    // back with getsockname.
    explicit LocalHttpServer(Script script) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, script = std::move(script)] {
            // Handles exactly one connection. If finish() shuts the listener down before any
            // client connects, accept fails and the thread returns.
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) return;
            connected_ = true;
            // A five-second receive timeout keeps a client that never finishes its head from
            // blocking the thread indefinitely.
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            char buffer[4096];
            // Reads until the blank line that ends the head; any body bytes that arrive in the
            // same read stay in head_.
            while (head_.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                head_.append(buffer, static_cast<std::size_t>(n));
            }
            // The script receives the released flag, so a script that waits can stop once the test
            // is done.
            script(fd, released_);
            ::close(fd);
        });
    }
    ~LocalHttpServer() { finish(); }

    std::string url(const std::string& path = "/updates/kelvane.json") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Waits for the server to finish; then the request head and whether any
    // client connected can be read.
    void finish() {
        // Set before joining, so a waiting script ends early.
        released_ = true;
        // joinable() makes a later call, such as from the destructor after an explicit finish, do
        // nothing but set the flag again.
        if (thread_.joinable()) {
            ::shutdown(listener_, SHUT_RDWR);
            thread_.join();
            ::close(listener_);
        }
    }
    // Read this only after finish(), whose join makes the server thread's writes visible.
    const std::string& head() const { return head_; }
    bool connected() const { return connected_; }

private:
    int listener_ = -1;
    unsigned short port_ = 0;
    std::string head_;
    // Atomic because the server thread sets it while the test may read it.
    std::atomic<bool> connected_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

LocalHttpServer::Script respond(std::string response) {
    return [response = std::move(response)](int fd, const std::atomic<bool>&) { writeAll(fd, response); };
}

// Content-Length is taken from the body. Each extra header must end with CRLF, as the redirect
// test's Location header does.
std::string httpReply(const std::string& statusLine, const std::string& body, const std::string& extra = "") {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

CurlHttpTransport plainForTests() { return CurlHttpTransport({.allowPlainHTTPForTesting = true, .trustedCertificatesFile = {}}); }

HttpRequest requestFor(const std::string& url, std::chrono::milliseconds timeout = 5000ms) {
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

// Threads of this process, the detached ones included.
std::size_t threadCount() {
    // Counts the entries under /proc/self/task, which lists every thread of the process on Linux.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                                  std::filesystem::directory_iterator()));
}

TEST(CurlHttpTransportTest, FullCheckSendsOneGetWithTheUserAgent) {
    const std::size_t threadsBefore = threadCount();
    const std::string manifest =
        R"({"macos":{"version":"1.2.0","releaseDate":"2027-01-15","downloadUrl":"https://vantrel.example/d.dmg"}})";
    LocalHttpServer server(respond(httpReply("200 OK", manifest)));
    std::promise<UpdateCheckResult> done;
    auto future = done.get_future();
    // The check runs on a detached thread and reports through the callback; the promise hands the
    // result back to this thread.
    UpdateChecker::checkMacOSUpdate(
        "1.1.0", server.url(), [&](UpdateCheckResult r) { done.set_value(std::move(r)); },
        std::make_shared<CurlHttpTransport>(CurlHttpTransport::Options{.allowPlainHTTPForTesting = true, .trustedCertificatesFile = {}}));
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    const auto result = future.get();
    server.finish();
    // The check's thread is detached: a test that ends before it does could
    // leave the TLS library's per-thread state to the leak checker.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Polls for up to 30 seconds until the thread count falls back to its value before the check.
    while (threadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(threadCount(), threadsBefore) << "the check's thread did not end";

    const auto* available = std::get_if<UpdateCheckResult::UpdateAvailable>(&result.value);
    ASSERT_NE(available, nullptr);
    EXPECT_EQ(available->latestVersion, "1.2.0");
    EXPECT_EQ(available->downloadURL, "https://vantrel.example/d.dmg");
    EXPECT_EQ(server.head().rfind("GET /updates/kelvane.json HTTP/1.1\r\n", 0), 0u) << server.head();
    // The User-Agent carries the current version that was passed to the check.
    EXPECT_NE(server.head().find("\r\nUser-Agent: Kelvane/1.1.0\r\n"), std::string::npos) << server.head();
}

TEST(CurlHttpTransportTest, StatusAndBodyComeBackAsSent) {
    LocalHttpServer server(respond(httpReply("404 Not Found", "gone")));
    auto transport = plainForTests();
    const HttpResult result = transport.get(requestFor(server.url()));
    ASSERT_TRUE(result.response) << result.error;
    EXPECT_TRUE(result.response->isHTTP);
    EXPECT_EQ(result.response->statusCode, 404);
    EXPECT_EQ(result.response->body, "gone");
}

TEST(CurlHttpTransportTest, SilentServerTimesOut) {
    LocalHttpServer server([](int, const std::atomic<bool>& released) {
        // Stalls for up to ten seconds without replying, ending sooner once the server is
        // finished.
        for (int i = 0; i < 1000 && !released; ++i) std::this_thread::sleep_for(10ms);
    });
    auto transport = plainForTests();
    const HttpResult result = transport.get(requestFor(server.url(), 300ms));
    EXPECT_FALSE(result.response);
    EXPECT_NE(lower(result.error).find("timed out"), std::string::npos) << result.error;
    // The timeout error is a single line.
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
}

TEST(CurlHttpTransportTest, OnlyHttpsByDefault) {
    LocalHttpServer server(respond(httpReply("200 OK", "{}")));
    CurlHttpTransport transport;
    const HttpResult result = transport.get(requestFor(server.url()));
    EXPECT_FALSE(result.response);
    EXPECT_FALSE(result.error.empty());
    // finish() wakes the blocked accept, so connected() can be read.
    server.finish();
    EXPECT_FALSE(server.connected()) << "plain HTTP must not be attempted";
}

TEST(CurlHttpTransportTest, RedirectsToOtherSchemesAreRefused) {
    // ftp is among the schemes libcurl follows by default, so only our own
    // limit refuses it before any connection is tried.
    for (const std::string target : {"ftp://127.0.0.1:9/manifest.json", "file:///etc/hostname"}) {
        LocalHttpServer server(respond(httpReply("302 Found", "", "Location: " + target + "\r\n")));
        auto transport = plainForTests();
        const HttpResult result = transport.get(requestFor(server.url()));
        // The stream message dereferences response only when the assertion fails, which is exactly
        // when response holds a value.
        ASSERT_FALSE(result.response) << target << ": " << result.response->body;
        EXPECT_NE(lower(result.error).find("protocol"), std::string::npos) << target << ": " << result.error;
    }
}

TEST(CurlHttpTransportTest, OversizedBodiesAreRefused) {
    struct Case {
        const char* name;
        bool announced;
    };
    for (const Case c : {Case{"with Content-Length", true}, Case{"streamed until close", false}}) {
        LocalHttpServer server([&](int fd, const std::atomic<bool>&) {
            // Sends two megabytes against a one-megabyte limit. The send loop stops as soon as a
            // write fails, as when the client drops the connection.
            const std::size_t size = 2 * 1048576;
            std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
            if (c.announced) head += "Content-Length: " + std::to_string(size) + "\r\n";
            writeAll(fd, head + "\r\n");
            const std::string chunk(65536, ' ');
            for (std::size_t sent = 0; sent < size && writeAll(fd, chunk); sent += chunk.size()) {
            }
        });
        auto transport = plainForTests();
        HttpRequest request = requestFor(server.url());
        request.maxBodyBytes = 1048576;
        const HttpResult result = transport.get(request);
        EXPECT_FALSE(result.response) << c.name;
        // The announced length and the streamed byte count both lead to the same error text.
        EXPECT_EQ(result.error, "The reply is larger than 1048576 bytes.") << c.name;
    }
}

}  // namespace
}  // namespace kelvane
