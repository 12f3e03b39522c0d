#pragma once

#include "support/Sockets.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "support/Process.hpp"

namespace kelvane::test {

// A running kelvane-helper under a private KELVANE_ROOT (normally the one of a
// VirtualDevice). The constructor returns once the daemon has logged that it
// listens; the destructor stops it with SIGTERM.
class Daemon {
public:
    explicit Daemon(std::filesystem::path root, ProcessOptions options = {});
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::string socketPath() const;

    // Sends `bytes` as they are on a fresh connection and returns everything
    // read up to the first line feed (included) or the daemon's close.
    std::string exchange(const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // One request object in, the reply object out.
    nlohmann::json request(const nlohmann::json& request);

    // SIGTERM (or another signal) and wait; returns how the daemon ended.
    ExitStatus stop(int signal = 15, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    ExitStatus kill();
    bool running();
    Process& process() { return *process_; }

    // A ping request as a client writes it, without its line feed.
    static inline const std::string kPing = R"({"version":1,"action":"ping"})";

    static std::string programPath();
    // The daemon's socket under a root.
    static std::filesystem::path socketPathUnder(const std::filesystem::path& root);
    // Starts the program without waiting for anything (start-up failures).
    static std::unique_ptr<Process> launch(const std::filesystem::path& root, ProcessOptions options = {});

private:
    std::filesystem::path root_;
    std::unique_ptr<Process> process_;
};

}  // namespace kelvane::test
