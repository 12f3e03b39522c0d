#pragma once

#include "launchd/LaunchdPlist.hpp"

namespace kelvane::launchd {

// Runs in the detached process that bootstrap forks for one job, and never
// returns: it takes the job's lock, starts the program (RunAtLoad or
// KeepAlive), restarts it after it exits (KeepAlive, at most once per
// kThrottleInterval), restarts it at once on SIGUSR1 (kickstart -k), and on
// SIGTERM (bootout) stops it (SIGTERM, SIGKILL after kExitGrace), removes
// its state files and exits. `handshakeFd` receives "ok\n" once the job is
// loaded, or one line saying why it could not be; then it is closed.
[[noreturn]] void superviseJob(const LaunchdJob& job, int handshakeFd);

}  // namespace kelvane::launchd
