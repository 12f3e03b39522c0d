/*
 * Builds the installer's errors. Each factory picks a Kind, passes a user-facing description to
 * std::runtime_error so that what() returns it, and keeps the system's own text apart in message_.
 * The kinds that carry no such text get an empty message.
 */
#include "installer/HelperInstallerError.hpp"

#include "installer/HelperAnswerCheck.hpp"

namespace kelvane {

HelperInstallerError::HelperInstallerError(Kind kind, std::string message, const std::string& description)
    : std::runtime_error(description), kind_(kind), message_(std::move(message)) {}

HelperInstallerError HelperInstallerError::executionFailed(std::string message) {
    // The description is a separate copy taken before the move below, because the two arguments'
    // evaluation order is unspecified. With the copy, what() and message() both hold the runner's
    // text.
    const std::string description = message;
    return HelperInstallerError(Kind::executionFailed, std::move(message), description);
}

HelperInstallerError HelperInstallerError::bundledHelperMissing() {
    return HelperInstallerError(Kind::bundledHelperMissing, {}, "Could not locate embedded kelvane-helper binary.");
}

HelperInstallerError HelperInstallerError::authorizationCancelled() {
    return HelperInstallerError(Kind::authorizationCancelled, {}, "Administrator authorization was cancelled.");
}

HelperInstallerError HelperInstallerError::administratorPromptMissing(std::string rawText) {
    // Both prompt factories give the same Kind. Only what() tells a missing pkexec from a missing
    // polkit agent.
    return HelperInstallerError(Kind::administratorPromptUnavailable, std::move(rawText),
                                "The administrator prompt is missing: pkexec is not installed. Run Kelvane as "
                                "root, or install the polkit agent (the pkexec package).");
}

HelperInstallerError HelperInstallerError::noAuthenticationAgent(std::string rawText) {
    return HelperInstallerError(Kind::administratorPromptUnavailable, std::move(rawText),
                                "The administrator prompt cannot be shown: no polkit agent is running. Run Kelvane "
                                "as root, or install and start a polkit agent.");
}

HelperInstallerError HelperInstallerError::helperDidNotStart(std::string daemonReason) {
    // The description is built in full before daemonReason is moved into the message.
    std::string description(helperDidNotStartMessage);
    // An empty reason leaves helperDidNotStartMessage alone; a reason "bind failed" appends "
    // Reason: bind failed".
    if (!daemonReason.empty()) description += " Reason: " + daemonReason;
    return HelperInstallerError(Kind::helperDidNotStart, std::move(daemonReason), description);
}

}  // namespace kelvane
