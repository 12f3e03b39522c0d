// Arbitrary argument lists: parsing never crashes, and every speed it lets
// through is finite and within the accepted range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliCommand.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Arguments are separated by 0xFF bytes; a leading "set" is likely.
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    if (size > 0 && (data[0] & 1)) args.insert(args.begin(), "set");

    const kelvane::CliCommand command = kelvane::parseCliArguments(args);
    if (command.kind == kelvane::CliCommand::Kind::setAllFans || command.kind == kelvane::CliCommand::Kind::setFan) {
        if (!std::isfinite(command.rpm) || command.rpm < 0 || command.rpm > kelvane::kCliMaxRPM) std::abort();
        if (std::lround(command.rpm) < 0) std::abort();
    }
    if (command.kind == kelvane::CliCommand::Kind::usage && command.usageExitStatus != 0 &&
        command.usageExitStatus != 1) {
        std::abort();
    }
    return 0;
}
