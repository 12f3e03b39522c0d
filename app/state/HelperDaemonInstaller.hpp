#pragma once

#include <memory>

#include "installer/AdminScriptRunner.hpp"
#include "state/DaemonInstaller.hpp"

namespace kelvane {

// The daemon installer of this machine: the executable that travels with the
// application, installed and removed by HelperInstaller's scripts.
class HelperDaemonInstaller final : public DaemonInstaller {
public:
    // Scripts run through the administrator prompt (plain sh when already root).
    HelperDaemonInstaller() = default;
    // Scripts run through `runner`.
    explicit HelperDaemonInstaller(std::shared_ptr<const AdminScriptRunner> runner) : runner_(std::move(runner)) {}

    void install() override;
    void uninstall() override;

private:
    std::shared_ptr<const AdminScriptRunner> runner_;
};

}  // namespace kelvane
