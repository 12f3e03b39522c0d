#include "protocol/HelperClientError.hpp"

namespace kelvane {

namespace {

std::string describe(HelperClientError::Kind kind, std::int32_t errnoValue, int seconds) {
    const std::string waited = std::to_string(seconds) + " s";
    switch (kind) {
        case HelperClientError::Kind::connectFailed:
            return "Kelvane helper daemon is not running (errno=" + std::to_string(errnoValue) + ").";
        case HelperClientError::Kind::socketCreationFailed: return "Failed to create local IPC socket.";
        case HelperClientError::Kind::writeFailed: return "Failed to send command to helper daemon.";
        case HelperClientError::Kind::readFailed: return "Failed to read reply from helper daemon.";
        case HelperClientError::Kind::invalidResponse: return "Invalid JSON reply from helper daemon.";
        case HelperClientError::Kind::connectTimedOut:
            return "Kelvane helper daemon is busy or not answering: it did not take the connection within " + waited +
                   " (errno=" + std::to_string(errnoValue) +
                   "). Nothing was sent; it may serve a request tried again later.";
        case HelperClientError::Kind::replyTimedOut:
            return "Kelvane helper daemon is busy or not answering: no reply within " + waited +
                   ". The request was sent and may still be carried out later.";
    }
    return {};
}

}  // namespace

HelperClientError::HelperClientError(Kind kind, std::int32_t errnoValue, int seconds)
    : kind_(kind),
      errno_(kind == Kind::connectFailed || kind == Kind::connectTimedOut ? errnoValue : 0),
      seconds_(kind == Kind::connectTimedOut || kind == Kind::replyTimedOut ? seconds : 0),
      description_(describe(kind, errno_, seconds_)) {}

}  // namespace kelvane
