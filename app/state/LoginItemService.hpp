#pragma once

#include <string>
#include <system_error>

namespace kelvane {

// A login item's failure that the application words itself, in the
// interface's language: the step that failed, on which file, folder or
// program, and the system's reason (code()). what() is "<subject>: <reason>".
class LoginItemError : public std::system_error {
public:
    enum class Step { findConfigFolder, createFolder, writeEntry, removeEntry, startProgram };

    LoginItemError(Step step, std::string subject, int error)
        : std::system_error(error, std::generic_category(), subject), step_(step), subject_(std::move(subject)) {}

    Step step() const { return step_; }
    const std::string& subject() const { return subject_; }

private:
    Step step_;
    std::string subject_;
};

// The main application's login item: whether the application starts when the
// user logs in. Its state belongs to the system; these calls change and read
// it there. register_() and unregister() throw on failure: a LoginItemError,
// or another exception with the platform's description of the error as what().
class LoginItemService {
public:
    // Anything but enabled counts as off.
    enum class Status { notRegistered, enabled };

    virtual ~LoginItemService() = default;
    virtual void register_() = 0;
    virtual void unregister() = 0;
    virtual Status status() const = 0;
};

}  // namespace kelvane
