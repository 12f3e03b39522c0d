/*
 * Helpers for UNIX-domain stream sockets: a connect that returns -1 on failure, a way to hold
 * non-blocking connections until a listener's backlog fills, and a loop that sends a whole buffer.
 */
#include "support/Sockets.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane::test {

namespace {

// `flags` joins the socket's type: SOCK_NONBLOCK for a connect that does not wait.
int connectUnixStream(const std::string& path, int flags) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a path as long as sun_path is refused.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int connectUnixSocket(const std::string& path) { return connectUnixStream(path, 0); }

std::vector<int> fillConnectionQueue(const std::string& path, int most) {
    std::vector<int> held;
    while (static_cast<int>(held.size()) < most) {
        // A non-blocking connect to a full backlog fails at once instead of waiting, and that
        // first failure ends the loop.
        const int fd = connectUnixStream(path, SOCK_NONBLOCK);
        if (fd < 0) break;
        held.push_back(fd);
    }
    return held;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // A send that returns zero bytes also counts as failure, which rules out an endless loop.
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace kelvane::test
