#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "daemon/HelperDaemonState.hpp"
#include "daemon/HelperLog.hpp"

namespace kelvane {

// What a release that left fans forced says, in replies and the log: the
// fans by index and the first error met ("Automatic fan control not restored
// for fan 0: Failed to write SMC key 'F0Md' (rc=-2, smc=0x85)."), or the
// SMC's own error when the fans could not be counted.
// A fan whose mode cannot be read is said to be so ("Fan 1 cannot be read:
// Failed to read SMC key 'F1Md' ..."), not to be forced.
std::string fanReleaseFailureText(const FanRelease& outcome);

// The last words of a daemon that leaves with the release incomplete: fans
// "still forced" only when one reads so, else "possibly still forced".
std::string exitingText(const FanRelease& outcome);

// Returns every fan to automatic control; the state lock must be held. Manual
// control stays marked, and a retry on every tick stays due, while any fan is
// not back.
FanRelease releaseFans(HelperDaemonState& state);

// Logs a release that left fans forced, once for each distinct failure, and
// the success that follows one.
void reportRelease(HelperDaemonState& state, const FanRelease& outcome, const HelperLogSink& log);

// Before the process ends: tries again every 100 ms until the fans are back
// or `window` has passed. `pause` waits between attempts.
using ReleasePause = std::function<void(std::chrono::milliseconds)>;
FanRelease releaseFansBeforeExit(HelperDaemonState& state, std::chrono::milliseconds window,
                                 const ReleasePause& pause);

// Logs the loss of the SMC connection and its return, each once, as the last
// request or tick left it.
void noteSMCConnection(HelperDaemonState& state, const HelperLogSink& log);

}  // namespace kelvane
