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

    static HelperClientError connectFailed(std::int32_t errnoValue) { return {Kind::connectFailed, errnoValue, 0}; }
    static HelperClientError socketCreationFailed() { return {Kind::socketCreationFailed, 0, 0}; }
    static HelperClientError writeFailed() { return {Kind::writeFailed, 0, 0}; }
    static HelperClientError readFailed() { return {Kind::readFailed, 0, 0}; }
    static HelperClientError invalidResponse() { return {Kind::invalidResponse, 0, 0}; }
    static HelperClientError connectTimedOut(std::int32_t errnoValue, int seconds) {
        return {Kind::connectTimedOut, errnoValue, seconds};
    }
    static HelperClientError replyTimedOut(int seconds) { return {Kind::replyTimedOut, 0, seconds}; }

    // What a failed exchange tells of the daemon: the one rule every client
    // (the command-line tool, the application's poll, the installer's check)
    // goes by.
    enum class DaemonPresence {
        // Nobody listens at the socket, or it could not even be tried.
        absent,
        // A daemon is there but did not serve the exchange in time, or
        // answered with something that is no reply.
        busy,
        // A daemon took the connection and closed it without a reply: what
        // it does to a user who is neither root nor the user at the console.
        refused,
    };

    Kind kind() const { return kind_; }
    DaemonPresence daemonPresence() const;
    // The errno of connectFailed and connectTimedOut; 0 for the other kinds.
    std::int32_t errnoValue() const { return errno_; }
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const HelperClientError& other) const {
        return kind_ == other.kind_ && errno_ == other.errno_ && seconds_ == other.seconds_;
    }

private:
    HelperClientError(Kind kind, std::int32_t errnoValue, int seconds);

    Kind kind_;
    std::int32_t errno_;
    int seconds_;
    std::string description_;
};

// How a failing test prints one: its kind and its text.
void PrintTo(const HelperClientError& error, std::ostream* out);

}  // namespace kelvane
