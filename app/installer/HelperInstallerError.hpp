#pragma once

#include <stdexcept>
#include <string>

namespace kelvane {

// Why installing or removing the daemon failed. what() is the description
// shown to the user (English only).
class HelperInstallerError : public std::runtime_error {
public:
    enum class Kind {
        executionFailed,
        bundledHelperMissing,
        authorizationCancelled,
        // No administrator prompt can be had here: pkexec is not installed,
        // or no polkit agent runs to show it.
        administratorPromptUnavailable,
        // The daemon was put in place but ended as it started; its files
        // were taken away again.
        helperDidNotStart,
    };

    // The script runner's error text, shown as it is.
    static HelperInstallerError executionFailed(std::string message);
    static HelperInstallerError bundledHelperMissing();
    static HelperInstallerError authorizationCancelled();
    // `rawText` is what the system said (kept for the log, not shown).
    static HelperInstallerError administratorPromptMissing(std::string rawText);
    static HelperInstallerError noAuthenticationAgent(std::string rawText);
    // That the daemon did not start and nothing was left installed, and
    // the daemon's own reason (its last log line) after it.
    static HelperInstallerError helperDidNotStart(std::string daemonReason);

    Kind kind() const { return kind_; }
    // The system's own text: the payload of executionFailed, the raw failure
    // behind administratorPromptUnavailable, the daemon's reason behind
    // helperDidNotStart; empty for the other kinds.
    const std::string& message() const { return message_; }
    std::string errorDescription() const { return what(); }

private:
    HelperInstallerError(Kind kind, std::string message, const std::string& description);

    Kind kind_;
    std::string message_;
};

}  // namespace kelvane
