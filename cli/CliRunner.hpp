#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/CliServices.hpp"

namespace kelvane {

// Time-outs of the daemon exchanges, in seconds: the quick health check in
// `status`, and everything else.
inline constexpr int kCliStatusPingTimeout = 2;
inline constexpr int kCliRequestTimeout = 8;

// On standard error when `sensors` reads nothing (exit status 1).
inline constexpr const char* kCliNoSensorsMessage =
    "Error: no temperature sensor could be read (neither the SMC nor the HID sensors answered).";
// On standard error after the device or the daemon did not answer while
// KELVANE_ROOT is unset.
inline constexpr const char* kCliRootHint =
    "Hint: KELVANE_ROOT is not set, so the device and the daemon are looked for at their system paths. "
    "If they run under a folder of their own (scripts/run uses build/root), set KELVANE_ROOT to that folder.";

// A daemon that closes the connection unanswered and goes on listening runs,
// and refuses this user: what `status` says of it, and the line on standard
// error after a request's failure.
inline constexpr const char* kCliRefusedStatus =
    "RUNNING, REFUSES THIS USER (only root or the user at the console may use it)";
inline constexpr const char* kCliRefusedMessage =
    "The helper daemon is running but refused this user: only root or the user at the console may use it.";

// Runs one command line (`args` without the program name) and returns the
// exit status. Results go to `out`; the lines beginning "Error: ",
// "Helper unreachable: " and "Hint: ", and the refused user's line, go to
// `err`.
int runCli(const std::vector<std::string>& args, const CliServices& services, std::ostream& out, std::ostream& err);

}  // namespace kelvane
