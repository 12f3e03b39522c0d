/*
 * Lets a second launch wake the running instance over a local stream socket beside the lock file.
 * The running side listens through QLocalServer and reads one line per connection. On the exact
 * request text it replies, emits activationRequested and disconnects. The launching side uses
 * POSIX sockets, since no Qt event loop exists yet, with a non-blocking connect and poll calls
 * bounded by one shared deadline.
 */
#include "shell/InstanceActivation.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <QLocalServer>
#include <QLocalSocket>

namespace kelvane {

namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";

// Milliseconds left until `deadline`, at least 0.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped to zero, so a passed deadline makes poll return at once instead of blocking
    // indefinitely on a negative timeout.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Waits for `events` on `fd` until `deadline`.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) return true;
        // A signal interruption retries with the time left; a timeout or any other error gives up.
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

std::filesystem::path InstanceActivation::socketPathBeside(const std::filesystem::path& lockPath) {
    std::filesystem::path socket = lockPath;
    // A lock at app.lock gives app.sock; a path without an extension has .sock appended.
    socket.replace_extension(".sock");
    return socket;
}

InstanceActivation::InstanceActivation(const std::filesystem::path& socketPath, QObject* parent)
    : QObject(parent), socketPath_(socketPath), server_(new QLocalServer(this)) {
    const QString path = QString::fromStdString(socketPath.string());
    // Only the lock's holder gets here: a socket file is a dead instance's.
    QLocalServer::removeServer(path);
    // Restricts the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is only logged; the instance keeps running, and listening() reports false.
    if (!server_->listen(path))
        qWarning("Kelvane: a second start cannot bring this one forward (%s)", qPrintable(server_->errorString()));
    connect(server_, &QLocalServer::newConnection, this, &InstanceActivation::accept);
}

InstanceActivation::~InstanceActivation() {
    server_->close();
}

bool InstanceActivation::listening() const { return server_->isListening(); }

void InstanceActivation::accept() {
    // Drains every pending connection, since one signal may stand for several.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each socket deletes itself once disconnected; nothing else holds it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A partial line waits for more data, but over 64 bytes without a newline aborts the
            // connection.
            if (!socket->canReadLine()) {
                // Nothing but the short request is expected.
                if (socket->bytesAvailable() > 64) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine();
            // Only the exact line, newline included, counts. Anything else disconnects with no
            // answer, so the requester never sees the reply.
            if (line == kRequest) {
                socket->write(kAnswer);
                socket->flush();
                emit activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool InstanceActivation::request(const std::filesystem::path& socketPath, std::chrono::milliseconds timeout) {
    const std::string path = socketPath.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL; a longer path cannot be addressed, so the
    // request fails.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so connect and recv can be bounded by the deadline through poll.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool answered = false;
    // The do-while(false) lets every failure break out to the single close.
    do {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // EINPROGRESS or EAGAIN mean the connect is pending. Writability marks its completion,
            // and SO_ERROR then tells whether it succeeded.
            if (errno != EINPROGRESS && errno != EAGAIN) break;
            if (!waitFor(fd, POLLOUT, deadline)) break;
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) break;
        }
        // The request is sent without its NUL; MSG_NOSIGNAL keeps a closed peer from raising
        // SIGPIPE.
        if (::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kRequest - 1)) break;
        std::string reply;
        char buffer[16];
        // Reads until a newline arrives or the deadline passes. The reply must equal the answer
        // exactly, so extra bytes count as no answer.
        while (reply.find('\n') == std::string::npos && waitFor(fd, POLLIN, deadline)) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(got));
        }
        answered = reply == kAnswer;
    } while (false);
    ::close(fd);
    return answered;
}

}  // namespace kelvane
