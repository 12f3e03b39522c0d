#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Process.hpp"

namespace kelvane::test {

// A running kelvane-vsmc under a private KELVANE_ROOT. The constructor returns
// once both of its sockets accept connections; the destructor stops it.
class VirtualDevice {
public:
    explicit VirtualDevice(std::filesystem::path root, std::string profile = "mode-keys",
                           std::vector<std::string> extraArgs = {});
    ~VirtualDevice();
    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::string& profile() const { return profile_; }
    // Where the device and its control channel listen (under root()).
    std::string socketPath() const;
    std::string controlPath() const;
    // The environment a program needs to find this device.
    std::map<std::string, std::string> environment() const;
    // Process options carrying that environment, for programs run against it.
    ProcessOptions processOptions() const;

    // Sends one control command and returns the parsed reply ({"ok":...}).
    // A line is split on whitespace by the device; the word list form keeps
    // words with spaces intact. Throws when the control channel is unreachable.
    nlohmann::json ctl(const std::string& line);
    nlohmann::json ctl(const std::vector<std::string>& words);

    // SIGTERM and wait; returns how the device ended.
    ExitStatus stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ExitStatus kill();
    bool running();
    Process& process() { return *process_; }

    static std::string programPath();

private:
    nlohmann::json exchange(const std::string& line);

    std::filesystem::path root_;
    std::string profile_;
    std::unique_ptr<Process> process_;
};

}  // namespace kelvane::test
