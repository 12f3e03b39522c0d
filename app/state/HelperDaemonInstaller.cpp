/*
 * Installs and removes the daemon through HelperInstaller, using its default runner unless one was
 * injected.
 */
#include "state/HelperDaemonInstaller.hpp"

#include "installer/HelperInstaller.hpp"

namespace kelvane {

void HelperDaemonInstaller::install() {
    if (!runner_) {
        HelperInstaller::install();
        return;
    }
    HelperInstaller::install(HelperInstaller::locateBundledHelper(), *runner_);
}

void HelperDaemonInstaller::uninstall() {
    if (!runner_) {
        HelperInstaller::uninstall();
        return;
    }
    HelperInstaller::uninstall(*runner_);
}

}  // namespace kelvane
