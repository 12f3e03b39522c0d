/*
 * Serves a VirtualSmc over two Unix sockets: the device socket trades fixed-size csmc_command
 * records, and the control socket takes one request per line and answers with one JSON line. run
 * opens both, ticks the device from a thread of its own, and gives each accepted client a thread,
 * deciding once per connection from its peer uid whether that client may change the device. When
 * stopFd turns readable, run closes the listeners, shuts down and joins every connection, then
 * stops the ticker.
 */
#include "DeviceServer.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <memory>
#include <sstream>
#include <thread>

namespace kelvane::vsmc {

namespace {

// This is how many bytes a control client may send without a newline before it gets an error and
// is dropped.
constexpr size_t kMaxControlLine = 64 * 1024;

// The list in run owns each Connection; its thread sets done as the last thing it does, so the
// accept loop can join it without blocking and then close fd.
struct Connection {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> done{false};
};

// The path must fit in sun_path together with its terminating NUL, so it must be at least one byte
// shorter than the field; the copy takes that NUL along.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Binds a listening socket at `path`, replacing a stale socket file but never
// a live device.
int listenAt(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        std::fprintf(stderr, "kelvane-vsmc: socket path too long or empty: %s\n", path.c_str());
        return -1;
    }
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct stat info;
    // An existing socket file is probed: if connect succeeds, a live server holds it and it is
    // left alone; otherwise the file is stale and is unlinked so that bind can reuse the path.
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            std::fprintf(stderr, "kelvane-vsmc: %s exists and is not a socket\n", path.c_str());
            close(fd);
            return -1;
        }
        int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (probe >= 0) close(probe);
        if (alive) {
            std::fprintf(stderr, "kelvane-vsmc: a device already listens on %s\n", path.c_str());
            close(fd);
            return -1;
        }
        unlink(path.c_str());
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        std::fprintf(stderr, "kelvane-vsmc: cannot listen on %s: %s\n", path.c_str(), std::strerror(errno));
        close(fd);
        return -1;
    }
    // Any local user may open the device and read it, as with AppleSMC;
    // writes and the control commands that change it are checked per peer.
    chmod(path.c_str(), 0666);
    return fd;
}

// Root and the device's own user may change it: AppleSMC takes writes from
// root only, and the device's user stands in for root where the device runs
// without it.
bool mayChangeDevice(uid_t uid) { return uid == 0 || uid == geteuid(); }

bool peerUid(int fd, uid_t& uid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    uid = credentials.uid;
    return true;
}

// recv may return less than was asked for, so the loop gathers a whole record, retries on EINTR,
// and fails on an error or at end of stream, even in the middle of a record.
bool readExactly(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = recv(fd, bytes + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const void* buffer, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        ssize_t n = send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Requests are answered one reply each, in order; the loop ends when a whole request cannot be
// read or a reply cannot be sent, and the caller closes fd.
void serveDevice(VirtualSmc& device, int fd, uid_t uid) {
    const bool mayWrite = mayChangeDevice(uid);
    csmc_command request;
    while (readExactly(fd, &request, sizeof request)) {
        csmc_command reply = device.handle(request, uid, mayWrite);
        if (!writeAll(fd, &reply, sizeof reply)) break;
    }
}

void serveControl(VirtualSmc& device, int fd, uid_t uid) {
    // A stalled control client must not hold its thread for ever.
    timeval timeout{30, 0};
    // A recv that waits 30 seconds fails, and that ends the connection below.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const bool mayChange = mayChangeDevice(uid);
    std::string pending;
    char buffer[4096];
    while (true) {
        auto end = pending.find('\n');
        if (end == std::string::npos) {
            // The limit is checked only while no newline is buffered, so a line is refused once
            // more than 64 KiB piles up without one; before that, the buffer can pass the limit by
            // up to one 4096-byte read.
            if (pending.size() > kMaxControlLine) {
                std::string reply = R"({"ok":false,"error":"request line too long"})" "\n";
                writeAll(fd, reply.data(), reply.size());
                return;
            }
            ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            pending.append(buffer, static_cast<size_t>(n));
            continue;
        }
        std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        nlohmann::json reply;
        auto words = splitControlLine(line);
        if (!words) reply = {{"ok", false}, {"error", "malformed request: expected words or a JSON array of strings"}};
        else reply = device.control(*words, mayChange);
        std::string text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        if (!writeAll(fd, text.data(), text.size())) return;
    }
}

}  // namespace

// A line whose first non-blank character is '[' must be a JSON array of strings or nullopt is
// returned; any other line is split on whitespace, so "a  b" and ["a","b"] give the same words,
// and a blank line gives an empty list.
std::optional<std::vector<std::string>> splitControlLine(const std::string& line) {
    size_t first = line.find_first_not_of(" \t");
    if (first != std::string::npos && line[first] == '[') {
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_array()) return std::nullopt;
        std::vector<std::string> words;
        for (const auto& item : parsed) {
            if (!item.is_string()) return std::nullopt;
            words.push_back(item.get<std::string>());
        }
        return words;
    }
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word) words.push_back(word);
    return words;
}

DeviceServer::DeviceServer(VirtualSmc& device, std::string socketPath, std::string controlPath)
    : device_(device), socketPath_(std::move(socketPath)), controlPath_(std::move(controlPath)) {}

int DeviceServer::run(int stopFd) {
    // The control socket comes first: once the device socket answers, both do.
    int controlFd = listenAt(controlPath_);
    if (controlFd < 0) return 1;
    int deviceFd = listenAt(socketPath_);
    if (deviceFd < 0) {
        close(controlFd);
        unlink(controlPath_.c_str());
        return 1;
    }

    std::mutex tickMutex;
    std::condition_variable tickWake;
    bool stopping = false;
    // Deadlines advance by a fixed step from the start, so a slow tick does not push later ticks
    // back; the lock is dropped during tick so that stopping can be set in the meantime.
    std::thread ticker([&] {
        std::unique_lock<std::mutex> lock(tickMutex);
        auto next = std::chrono::steady_clock::now();
        while (!stopping) {
            next += std::chrono::milliseconds(static_cast<int>(VirtualSmc::kTickSeconds * 1000));
            if (tickWake.wait_until(lock, next, [&] { return stopping; })) break;
            lock.unlock();
            device_.tick();
            lock.lock();
        }
    });

    std::list<std::unique_ptr<Connection>> connections;
    // Only threads that have marked themselves done are joined, so this never waits; it runs on
    // each accepted connection, not on a timer.
    auto reapFinished = [&] {
        for (auto it = connections.begin(); it != connections.end();) {
            if ((*it)->done) {
                (*it)->thread.join();
                close((*it)->fd);
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
    };

    // The loop below relies on these positions: 0 is the stop descriptor, 1 the device socket and
    // 2 the control socket.
    pollfd fds[3] = {{stopFd, POLLIN, 0}, {deviceFd, POLLIN, 0}, {controlFd, POLLIN, 0}};
    while (true) {
        int ready = poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;
        for (int i = 1; i < 3; ++i) {
            if ((fds[i].revents & POLLIN) == 0) continue;
            int client = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            uid_t uid = 0;
            // A client whose uid cannot be read is dropped before any thread is made for it.
            if (!peerUid(client, uid)) {
                close(client);
                continue;
            }
            reapFinished();
            auto connection = std::make_unique<Connection>();
            connection->fd = client;
            Connection* raw = connection.get();
            bool control = i == 2;
            // The thread holds a raw pointer, and the Connection stays in the list until that
            // thread is joined, so the pointer stays valid for the thread's whole run.
            connection->thread = std::thread([this, raw, uid, control] {
                if (control) serveControl(device_, raw->fd, uid);
                else serveDevice(device_, raw->fd, uid);
                raw->done = true;
            });
            connections.push_back(std::move(connection));
        }
    }

    close(deviceFd);
    close(controlFd);
    unlink(socketPath_.c_str());
    unlink(controlPath_.c_str());
    // Shutting down each socket makes any blocked recv return, so the joins below finish; the
    // ticker keeps running until every connection is done.
    for (auto& connection : connections) shutdown(connection->fd, SHUT_RDWR);
    for (auto& connection : connections) {
        connection->thread.join();
        close(connection->fd);
    }
    {
        // stopping is set under the mutex so the ticker, which waits on it, cannot miss the
        // change.
        std::lock_guard<std::mutex> guard(tickMutex);
        stopping = true;
    }
    tickWake.notify_all();
    ticker.join();
    return 0;
}

}  // namespace kelvane::vsmc
