#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VirtualSmc.hpp"

namespace kelvane::vsmc {

// Serves the device socket (80-byte records) and the control socket (one
// text line in, one JSON line out) until `stopFd` becomes readable, while a
// ticker thread drives the thermal model.
class DeviceServer {
public:
    DeviceServer(VirtualSmc& device, std::string socketPath, std::string controlPath);

    // Returns the process exit status: 0 after a clean stop, 1 when the
    // sockets could not be set up.
    int run(int stopFd);

private:
    VirtualSmc& device_;
    std::string socketPath_;
    std::string controlPath_;
};

// Splits a control line: a JSON array of strings, or words separated by
// whitespace. nullopt for a malformed JSON array.
std::optional<std::vector<std::string>> splitControlLine(const std::string& line);

}  // namespace kelvane::vsmc
