#pragma once

#include <cstdint>
#include <exception>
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
    };

    static HelperClientError connectFailed(std::int32_t errnoValue) { return {Kind::connectFailed, errnoValue}; }
    static HelperClientError socketCreationFailed() { return {Kind::socketCreationFailed, 0}; }
    static HelperClientError writeFailed() { return {Kind::writeFailed, 0}; }
    static HelperClientError readFailed() { return {Kind::readFailed, 0}; }
    static HelperClientError invalidResponse() { return {Kind::invalidResponse, 0}; }

    Kind kind() const { return kind_; }
    // The errno of connectFailed; 0 for the other kinds.
    std::int32_t errnoValue() const { return errno_; }
    const std::string& errorDescription() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    bool operator==(const HelperClientError& other) const {
        return kind_ == other.kind_ && errno_ == other.errno_;
    }

private:
    HelperClientError(Kind kind, std::int32_t errnoValue);

    Kind kind_;
    std::int32_t errno_;
    std::string description_;
};

}  // namespace kelvane
