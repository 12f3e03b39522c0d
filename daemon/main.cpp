#include <cstdio>
#include <cstdlib>

#include "daemon/HelperDaemon.hpp"

int main() {
    // Before any thread exists, so every thread inherits the mask.
    kelvane::blockStopSignals();
    kelvane::HelperDaemon daemon(kelvane::HelperDaemonOptions::system());
    const int status = daemon.run();
    // The signal thread may still take a stop signal and use the daemon, so
    // end the process here without destroying anything it might touch.
    std::fflush(stderr);
    std::_Exit(status);
}
