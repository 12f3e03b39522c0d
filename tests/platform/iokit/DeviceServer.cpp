/*
 * A Unix stream socket server for tests. The constructor binds and listens at a path, then starts
 * one thread that accepts connections, and that thread starts a worker thread per connection to
 * run the handler on its descriptor. The accept thread and the destructor share the client and
 * worker lists under the mutex. readFull and writeFull loop until the whole buffer has moved,
 * retrying on EINTR.
 */
#include "DeviceServer.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kelvane::test {

DeviceServer::DeviceServer(const std::string& path, Handler handler) : handler_(std::move(handler)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy below takes the terminating null as well, so the path must leave at least one byte
    // of sun_path free.
    if (path.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0)
        throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

DeviceServer::~DeviceServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    // The accept thread is joined before the lists are touched, so no client can be added after
    // this point. The destructor never removes the socket file at the path.
    acceptThread_.join();
    ::close(listener_);
    {
        std::lock_guard lock(mutex_);
        for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& worker : workers_) worker.join();
    for (int fd : clients_) ::close(fd);
}

void DeviceServer::acceptLoop() {
    while (!stopping_) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        ++accepted_;
        std::lock_guard lock(mutex_);
        clients_.push_back(fd);
        workers_.emplace_back([this, fd] { handler_(fd); });
    }
}

bool readFull(int fd, void* data, size_t size) {
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeFull(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace kelvane::test
