/*
 * Runs kelvane-helper as a child process with KELVANE_ROOT set to a test root and talks to it over
 * its Unix socket. The constructor launches the program and polls its standard error until it
 * reports that it listens, so no request races the start-up. The destructor, stop and kill end the
 * process. exchange opens a new connection for every call and reads one line back, and request
 * adds JSON encoding and parsing around it.
 */
#include "support/Daemon.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifndef KELVANE_HELPER_PATH
#error "KELVANE_HELPER_PATH must name the kelvane-helper program"
#endif

namespace kelvane::test {

// The helper's path is fixed at build time; the build fails without it.
std::string Daemon::programPath() { return KELVANE_HELPER_PATH; }

// The daemon's /var/run/kelvane.sock, placed under the root the way systemPath places it.
std::filesystem::path Daemon::socketPathUnder(const std::filesystem::path& root) {
    return root / "var/run/kelvane.sock";
}

std::unique_ptr<Process> Daemon::launch(const std::filesystem::path& root, ProcessOptions options) {
    // Creates the socket's directory under the root before the daemon starts.
    std::filesystem::create_directories(root / "var/run");
    options.env["KELVANE_ROOT"] = root.string();
    return std::make_unique<Process>(std::vector<std::string>{programPath()}, std::move(options));
}

Daemon::Daemon(std::filesystem::path root, ProcessOptions options) : root_(std::move(root)) {
    process_ = launch(root_, std::move(options));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Polls every 5 ms for up to 15 s. An early exit is reaped with a zero wait so its full stderr
    // goes into the error; on timeout the child is killed before the throw, so no daemon outlives
    // a failed constructor.
    while (process_->stderrText().find("Listening on") == std::string::npos) {
        if (!process_->running()) {
            process_->wait(std::chrono::milliseconds(0));
            throw std::runtime_error("kelvane-helper ended before listening: " + process_->stderrText());
        }
        if (std::chrono::steady_clock::now() > deadline) {
            process_->kill();
            throw std::runtime_error("kelvane-helper did not listen in time: " + process_->stderrText());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

Daemon::~Daemon() {
    // Only a daemon that is still running gets SIGTERM; if it has not ended after 10 s, it is
    // killed.
    if (process_ && process_->running()) {
        process_->signal(SIGTERM);
        if (!process_->wait(std::chrono::seconds(10))) process_->kill();
    }
}

std::string Daemon::socketPath() const { return socketPathUnder(root_).string(); }

std::string Daemon::exchange(const std::string& bytes, std::chrono::milliseconds timeout) {
    const int fd = connectUnixSocket(socketPath());
    if (fd < 0) throw std::runtime_error("cannot connect to kelvane-helper at " + socketPath());
    // A send error just stops sending and is not reported; the caller gets whatever reply comes
    // back, possibly empty.
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string reply;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Reads until a line feed arrives, the peer closes, or the deadline passes, and each poll
    // waits only for the time left. Bytes after the line feed that arrive in the same recv are
    // kept, so the result can run past the first line.
    while (reply.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

nlohmann::json Daemon::request(const nlohmann::json& request) {
    const std::string reply = exchange(request.dump() + "\n");
    // An empty reply, from a timeout or a closed connection, throws here; anything else goes to
    // the parser, which throws on malformed JSON.
    if (reply.empty()) throw std::runtime_error("kelvane-helper gave no reply to " + request.dump());
    return nlohmann::json::parse(reply);
}

ExitStatus Daemon::stop(int signal, std::chrono::milliseconds timeout) {
    process_->signal(signal);
    // Falls back to kill when the daemon does not end within the timeout, so a status is returned
    // either way.
    if (auto status = process_->wait(timeout)) return *status;
    return process_->kill();
}

ExitStatus Daemon::kill() { return process_->kill(); }

bool Daemon::running() { return process_->running(); }

}  // namespace kelvane::test
