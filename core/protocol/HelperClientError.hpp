#pragma once

#include <cstdint>
#include <exception>
#include <ostream>
#include <string>

namespace kelvane {

// Why an exchange with the daemon failed on the client side.
class HelperClientError : public std::exception {
public:
    enum class Kind {
        connectFailed,
        socketCreationFailed,
        writeFailed,
        readFailed,
        invalidResponse,
        // A daemon is there but did not take the connection in time (its
        // queue of connections is full): nothing was sent.
        connectTimedOut,
        // The request went out and no byte of reply came in time: the
        // daemon may still carry it out.
        replyTimedOut,
    };

    // What a failed exchange tells of the daemon: the one rule every client
    // (the command-line tool, the application's poll, the installer's check)
    // goes by.
    enum class DaemonPresence {
        // Nobody listens at the socket, or it could not even be tried; also
        // a daemon that closed the connection unanswered and left its socket
        // (it stopped).
        absent,
        // A daemon is there but did not serve the exchange: not in time,
        // with something that is no reply, or closing the connection
        // unanswered where that is no refusal (a daemon that is stopping).
        busy,
        // The daemon closed the connection unanswered and still listens, to
        // a client that is not root: what it does to a user who is neither
        // root nor the user at the console.
        refused,
    };

    static HelperClientError connectFailed(std::int32_t errnoValue) { return {Kind::connectFailed, errnoValue, 0}; }
    static HelperClientError socketCreationFailed() { return {Kind::socketCreationFailed, 0, 0}; }
    // `presence`: what the client found of the daemon after the connection
    // failed; a failure that tells nothing of it is no refusal.
    static HelperClientError writeFailed(DaemonPresence presence = DaemonPresence::busy) {
        return {Kind::writeFailed, 0, 0, presence};
    }
    static HelperClientError readFailed(DaemonPresence presence = DaemonPresence::busy) {
        return {Kind::readFailed, 0, 0, presence};
    }
    static HelperClientError invalidResponse() { return {Kind::invalidResponse, 0, 0}; }
    static HelperClientError connectTimedOut(std::int32_t errnoValue, int seconds) {
        return {Kind::connectTimedOut, errnoValue, seconds};
    }
    static HelperClientError replyTimedOut(int seconds) { return {Kind::replyTimedOut, 0, seconds}; }

    Kind kind() const { return kind_; }
    DaemonPresence daemonPresence() const;
    // The errno of connectFailed and connectTimedOut; 0 for the other kinds.
    std::int32_t errnoValue() const { return errno_; }
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const HelperClientError& other) const {
        return kind_ == other.kind_ && errno_ == other.errno_ && seconds_ == other.seconds_ &&
               presence_ == other.presence_;
    }

private:
    HelperClientError(Kind kind, std::int32_t errnoValue, int seconds,
                      DaemonPresence presence = DaemonPresence::busy);

    Kind kind_;
    std::int32_t errno_;
    int seconds_;
    // writeFailed and readFailed only.
    DaemonPresence presence_;
    std::string description_;
};

// How a failing test prints one: its kind and its text.
void PrintTo(const HelperClientError& error, std::ostream* out);

}  // namespace kelvane
