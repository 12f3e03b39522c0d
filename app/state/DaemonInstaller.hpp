#pragma once

namespace kelvane {

// Puts the fan daemon in place and takes it away. Both calls block (for as
// long as the administrator prompt is open, too) and throw on failure; the
// exception's what() is the text the user is shown (StateMessages::
// serviceFailed puts a system error's after the application's own words in
// Chinese).
class DaemonInstaller {
public:
    virtual ~DaemonInstaller() = default;
    virtual void install() = 0;
    virtual void uninstall() = 0;
};

}  // namespace kelvane
