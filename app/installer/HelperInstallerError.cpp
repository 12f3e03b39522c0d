#include "installer/HelperInstallerError.hpp"

namespace kelvane {

HelperInstallerError::HelperInstallerError(Kind kind, std::string message, const std::string& description)
    : std::runtime_error(description), kind_(kind), message_(std::move(message)) {}

HelperInstallerError HelperInstallerError::executionFailed(std::string message) {
    const std::string description = message;
    return HelperInstallerError(Kind::executionFailed, std::move(message), description);
}

HelperInstallerError HelperInstallerError::bundledHelperMissing() {
    return HelperInstallerError(Kind::bundledHelperMissing, {}, "Could not locate embedded kelvane-helper binary.");
}

HelperInstallerError HelperInstallerError::authorizationCancelled() {
    return HelperInstallerError(Kind::authorizationCancelled, {}, "Administrator authorization was cancelled.");
}

}  // namespace kelvane
