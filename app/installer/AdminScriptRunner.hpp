#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kelvane {

// How an administrator script ended.
struct AdminScriptResult {
    int exitStatus = 0;                   // the exit status, or 128 + the signal that ended it
    bool authorizationDismissed = false;  // the administrator prompt was dismissed or refused
    std::string standardOutput;
    std::string standardError;            // raw bytes, as the runner's process wrote them
};

// Runs one shell command line with administrator rights and waits for it.
class AdminScriptRunner {
public:
    virtual ~AdminScriptRunner() = default;
    // Throws std::system_error when the runner's process cannot be started.
    virtual AdminScriptResult run(const std::string& script) const = 0;
    // Whether the script goes through an administrator prompt (pkexec), which
    // can be missing or unable to show itself.
    virtual bool promptsForAuthorization() const { return false; }

    // "/bin/sh -c" when this process already runs as root, otherwise the
    // system's administrator prompt, "pkexec /bin/sh -c".
    static std::unique_ptr<AdminScriptRunner> forCurrentUser();
};

// Starts `command` followed by the script as one more argument (no shell in
// between), with standard input from /dev/null, and reads its standard
// output and error together until both end, so a chatty script never blocks
// on a full pipe. Descriptors of this process other than 0-2 are not passed
// on, and the script starts with no signal blocked or ignored.
class CommandScriptRunner final : public AdminScriptRunner {
public:
    // When `promptsForAuthorization`, exit status 126 is the prompt's
    // "dismissed" answer (pkexec's convention; a refusal is 127).
    CommandScriptRunner(std::vector<std::string> command, bool promptsForAuthorization);

    static CommandScriptRunner asRoot();          // /bin/sh -c
    static CommandScriptRunner throughPkexec();   // /usr/bin/pkexec /bin/sh -c

    AdminScriptResult run(const std::string& script) const override;

    const std::vector<std::string>& command() const { return command_; }
    bool promptsForAuthorization() const override { return promptsForAuthorization_; }

private:
    std::vector<std::string> command_;
    bool promptsForAuthorization_;
};

}  // namespace kelvane
