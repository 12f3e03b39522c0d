#pragma once

namespace kelvane {

// The main application's login item: whether the application starts when the
// user logs in. Its state belongs to the system; these calls change and read
// it there. register_() and unregister() throw on failure with the
// platform's description of the error as what().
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
