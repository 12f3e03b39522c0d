#include "protocol/HelperIPCClient.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "protocol/KelvaneConstants.hpp"
#include "protocol/WireJSON.hpp"
#include "sysroot/sysroot.hpp"

namespace kelvane {

// The installed path, zero byte included, must fit the portable limit.
static_assert(KelvaneConstants::socketPath.size() + 1 <= HelperIPCClient::kMaxSocketPathBytes);

namespace {

class SocketHandle {
public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int wholeSeconds(int timeoutSeconds) { return timeoutSeconds > 1 ? timeoutSeconds : 1; }

void setTimeouts(int fd, int timeoutSeconds) {
    // Zero would mean "wait forever" to the kernel.
    timeval tv{};
    tv.tv_sec = wholeSeconds(timeoutSeconds);
    tv.tv_usec = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// Whether a failed connect met a daemon too busy to take the connection
// rather than none: a UNIX socket's connect waits while the listener's queue
// is full and gives EAGAIN once the send time-out passes.
bool busyConnectErrno(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT; }

// Whether a failed socket call's errno says the other end closed the
// connection.
bool closedByPeer(int error) { return error == EPIPE || error == ECONNRESET; }

// Writes every byte: 0, or the errno of the failure (EAGAIN once the
// time-out passes).
int sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a closed peer gives EPIPE rather than SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n == -1 && errno == EINTR) {
            continue;
        } else {
            return n == -1 ? errno : EIO;
        }
    }
    return 0;
}

// The process at the other end of a connection (the one that listens, for a
// connection not taken yet), when the system tells it.
std::optional<std::int64_t> peerProcess(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer || peer.pid <= 0)
        return std::nullopt;
    return peer.pid;
}

// Who listens at `address` now: nobody, or a process the system may name.
struct Listener {
    bool gone = false;
    std::optional<std::int64_t> process;
};

Listener listenerAt(const sockaddr_un& address) {
    SocketHandle probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (probe.get() < 0) return {};
    // A full queue of connections makes the connect wait this long.
    setTimeouts(probe.get(), 1);
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {errno == ENOENT || errno == ECONNREFUSED, std::nullopt};
    return {false, peerProcess(probe.get())};
}

// A daemon that closed the connection without a reply refuses this user (it
// closes a peer that is neither root nor the user at the console at once,
// and goes on listening) or is stopping (it closes its socket first; one
// started since is another process). Nothing on the wire tells the two
// apart, so the socket is looked at once more. Root is always served.
HelperClientError::DaemonPresence presenceAfterClose(const sockaddr_un& address,
                                                      std::optional<std::int64_t> daemon) {
    const Listener now = listenerAt(address);
    if (now.gone) return HelperClientError::DaemonPresence::absent;
    if (::geteuid() == 0 || !daemon || now.process != daemon) return HelperClientError::DaemonPresence::busy;
    return HelperClientError::DaemonPresence::refused;
}

enum class Wait { ready, timedOut, abandoned };

// Waits up to the time-out for bytes to read, in slices so that an abandoned
// exchange ends at once.
Wait awaitBytes(int fd, int timeoutSeconds, const std::function<bool()>& abandoned) {
    constexpr int kSliceMs = 100;
    for (int waited = 0; waited < wholeSeconds(timeoutSeconds) * 1000; waited += kSliceMs) {
        if (abandoned()) return Wait::abandoned;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, kSliceMs);
        if (polled > 0) return Wait::ready;
        if (polled < 0 && errno != EINTR) return Wait::ready;  // let recv report it
    }
    return Wait::timedOut;
}

struct Reply {
    std::string bytes;
    // The wait for the next bytes ran out (not abandoned, not closed).
    bool timedOut = false;
    // The daemon closed (or reset) the connection.
    bool closed = false;
};

Reply receiveReply(int fd, int timeoutSeconds, const std::function<bool()>& abandoned) {
    Reply reply;
    char buffer[4096];
    while (reply.bytes.size() < HelperIPCClient::kMaxReplyBytes) {
        if (abandoned) {
            const Wait wait = awaitBytes(fd, timeoutSeconds, abandoned);
            reply.timedOut = wait == Wait::timedOut;
            if (wait != Wait::ready) break;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            reply.bytes.append(buffer, static_cast<std::size_t>(n));
            if (std::memchr(buffer, '\n', static_cast<std::size_t>(n)) != nullptr) break;
        } else if (n == -1 && errno == EINTR) {
            continue;
        } else {
            const int error = n == -1 ? errno : 0;
            reply.timedOut = error == EAGAIN || error == EWOULDBLOCK;
            reply.closed = n == 0 || closedByPeer(error);
            break;  // closed, failed or timed out: decode what arrived
        }
    }
    return reply;
}

}  // namespace

HelperIPCClient::HelperIPCClient() : socketPath_(defaultSocketPath()) {}

HelperIPCClient::HelperIPCClient(std::string socketPath) : socketPath_(std::move(socketPath)) {}

std::string HelperIPCClient::defaultSocketPath() { return systemPath(KelvaneConstants::socketPath); }

HelperResponse HelperIPCClient::send(const HelperRequest& request, int timeoutSeconds) const {
    return send(request, timeoutSeconds, {});
}

HelperResponse HelperIPCClient::send(const HelperRequest& request, int timeoutSeconds,
                                     const HelperExchangeHooks& hooks) const {
    SocketHandle socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) throw HelperClientError::socketCreationFailed();
    setTimeouts(socket.get(), timeoutSeconds);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The kernel here would take a few more bytes; keep the limit every
    // platform we ship on shares.
    if (socketPath_.size() + 1 > kMaxSocketPathBytes || socketPath_.size() + 1 > sizeof address.sun_path)
        throw HelperClientError::socketCreationFailed();
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);

    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (busyConnectErrno(error))
            throw HelperClientError::connectTimedOut(error, wholeSeconds(timeoutSeconds));
        throw HelperClientError::connectFailed(error);
    }
    const std::optional<std::int64_t> daemon = peerProcess(socket.get());
    if (hooks.connected && daemon) hooks.connected(*daemon);

    std::string line = request.encode();
    line.push_back('\n');
    if (const int error = sendAll(socket.get(), line); error != 0) {
        throw HelperClientError::writeFailed(closedByPeer(error) ? presenceAfterClose(address, daemon)
                                                                 : HelperClientError::DaemonPresence::busy);
    }
    if (hooks.written) hooks.written();

    const Reply reply = receiveReply(socket.get(), timeoutSeconds, hooks.abandoned);
    if (reply.bytes.empty()) {
        // A daemon that closed without a word is not one that is still busy.
        if (reply.timedOut) throw HelperClientError::replyTimedOut(wholeSeconds(timeoutSeconds));
        if (reply.closed) throw HelperClientError::readFailed(presenceAfterClose(address, daemon));
        throw HelperClientError::readFailed();
    }
    try {
        return HelperResponse::decode(reply.bytes);
    } catch (const ProtocolDecodingError&) {
        throw HelperClientError::invalidResponse();
    }
}

bool HelperIPCClient::isReachable() const {
    try {
        return send(HelperRequest(HelperAction::ping), 2).ok();
    } catch (...) {
        return false;
    }
}

}  // namespace kelvane
