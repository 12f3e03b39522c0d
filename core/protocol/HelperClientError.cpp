#include "protocol/HelperClientError.hpp"

namespace kelvane {

namespace {

std::string describe(HelperClientError::Kind kind, std::int32_t errnoValue) {
    switch (kind) {
        case HelperClientError::Kind::connectFailed:
            return "Kelvane helper daemon is not running (errno=" + std::to_string(errnoValue) + ").";
        case HelperClientError::Kind::socketCreationFailed: return "Failed to create local IPC socket.";
        case HelperClientError::Kind::writeFailed: return "Failed to send command to helper daemon.";
        case HelperClientError::Kind::readFailed: return "Failed to read reply from helper daemon.";
        case HelperClientError::Kind::invalidResponse: return "Invalid JSON reply from helper daemon.";
    }
    return {};
}

}  // namespace

HelperClientError::HelperClientError(Kind kind, std::int32_t errnoValue)
    : kind_(kind), errno_(kind == Kind::connectFailed ? errnoValue : 0), description_(describe(kind, errnoValue)) {}

}  // namespace kelvane
