#include "daemon/HelperDaemon.hpp"

int main() {
    // Before any thread exists, so every thread inherits the mask.
    kelvane::blockStopSignals();
    kelvane::HelperDaemon daemon(kelvane::HelperDaemonOptions::system());
    return daemon.run();
}
