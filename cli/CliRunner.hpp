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

// Runs one command line (`args` without the program name) and returns the
// exit status. Results go to `out`; the lines beginning "Error: " and
// "Helper unreachable: " go to `err`.
int runCli(const std::vector<std::string>& args, const CliServices& services, std::ostream& out, std::ostream& err);

}  // namespace kelvane
