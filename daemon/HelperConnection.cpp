#include "daemon/HelperConnection.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kelvane {

std::optional<uid_t> HelperConnection::peerUid(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

void HelperConnection::applyTimeouts(int fd) {
    timeval timeout{};
    timeout.tv_sec = ioTimeoutSeconds;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

std::string HelperConnection::readRequest(int fd) {
    // One deadline for the whole request: a client that drips a byte now
    // and then must not hold the daemon, and the heartbeats behind it, for
    // longer than a silent one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ioTimeoutSeconds);
    std::string request;
    char buffer[readChunkBytes];
    while (request.size() < maxRequestBytes) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) break;  // timed out, or failed
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            request.append(buffer, static_cast<size_t>(n));
            if (std::memchr(buffer, '\n', static_cast<size_t>(n)) != nullptr) break;
        } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        } else {
            break;  // closed or failed: decode what arrived
        }
    }
    return request;
}

bool HelperConnection::writeReply(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a client gone before its reply gives EPIPE, not SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace kelvane
