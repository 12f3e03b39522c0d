/*
 * Launches kelvane-vsmc, from the path fixed at build time, with KELVANE_ROOT pointing at a test
 * folder. The constructor waits until both the device and the control sockets accept connections.
 * exchange() sends each control command over a fresh connection as one newline-terminated line and
 * parses the first reply line as JSON. stop() and the destructor send SIGTERM and fall back to
 * SIGKILL. stop(), kill() and running() use process_ directly.
 */
#include "support/VirtualDevice.hpp"

#include "support/Sockets.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifndef KELVANE_VSMC_PATH
#error "KELVANE_VSMC_PATH must name the kelvane-vsmc program"
#endif

namespace kelvane::test {

namespace {


}  // namespace

std::string VirtualDevice::programPath() { return KELVANE_VSMC_PATH; }

VirtualDevice::VirtualDevice(std::filesystem::path root, std::string profile, std::vector<std::string> extraArgs)
    : root_(std::move(root)), profile_(std::move(profile)) {
    // Both socket paths lie under run/, which is created here before the program starts.
    std::filesystem::create_directories(root_ / "run");
    std::vector<std::string> argv{programPath(), "--profile", profile_};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    ProcessOptions options;
    options.env = environment();
    process_ = std::make_unique<Process>(std::move(argv), std::move(options));

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (true) {
        int device = connectUnixSocket(socketPath());
        // The control socket is tried only after the device socket answers, and the device counts
        // as ready only when both do; each probe connection is closed at once.
        int control = device >= 0 ? connectUnixSocket(controlPath()) : -1;
        if (device >= 0) close(device);
        if (control >= 0) {
            close(control);
            return;
        }
        if (!process_->running()) {
            // The ended child is already reaped; this waits up to 2 seconds for its stderr to
            // drain so the error message can quote it.
            process_->wait(std::chrono::milliseconds(0));
            throw std::runtime_error("kelvane-vsmc ended before listening: " + process_->stderrText());
        }
        // The loop gives up after 15 seconds and kills the program so it does not linger.
        if (std::chrono::steady_clock::now() > deadline) {
            process_->kill();
            throw std::runtime_error("kelvane-vsmc did not listen in time: " + process_->stderrText());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

VirtualDevice::~VirtualDevice() {
    // A device that has already ended is only reaped here. A running one gets 5 seconds after
    // SIGTERM before SIGKILL.
    if (process_ && process_->running()) {
        process_->signal(SIGTERM);
        if (!process_->wait(std::chrono::seconds(5))) process_->kill();
    }
}

std::string VirtualDevice::socketPath() const { return (root_ / "run/kelvane-vsmc.sock").string(); }
std::string VirtualDevice::controlPath() const { return (root_ / "run/kelvane-vsmc-ctl.sock").string(); }

std::map<std::string, std::string> VirtualDevice::environment() const {
    return {{"KELVANE_ROOT", root_.string()}};
}

ProcessOptions VirtualDevice::processOptions() const {
    ProcessOptions options;
    options.env = environment();
    return options;
}

nlohmann::json VirtualDevice::ctl(const std::string& line) { return exchange(line); }

nlohmann::json VirtualDevice::ctl(const std::vector<std::string>& words) {
    // For example, {"set", "a b"} is sent as the line ["set","a b"], keeping "a b" as one word.
    return exchange(nlohmann::json(words).dump());
}

nlohmann::json VirtualDevice::exchange(const std::string& line) {
    int fd = connectUnixSocket(controlPath());
    if (fd < 0) throw std::runtime_error("cannot reach the kelvane-vsmc control socket " + controlPath());
    // The newline ends the command, and the reply is likewise read up to its first newline.
    if (!writeAll(fd, line + "\n")) {
        close(fd);
        throw std::runtime_error("kelvane-vsmc control: send failed");
    }
    std::string reply;
    char buffer[4096];
    // Generous: a long command log under the sanitizers on a busy machine
    // takes seconds to list, and a device that really hangs still fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (reply.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The time left is recomputed on each pass, so several partial reads share one 30-second
        // budget; a poll time-out or error throws.
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            close(fd);
            throw std::runtime_error("kelvane-vsmc control: no reply to " + line);
        }
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        // When the peer closes or recv fails, the loop ends and the missing newline is reported
        // below.
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    auto end = reply.find('\n');
    if (end == std::string::npos) throw std::runtime_error("kelvane-vsmc control: incomplete reply to " + line);
    // Only the first line is parsed and anything after it is discarded; parse throws on malformed
    // JSON.
    return nlohmann::json::parse(reply.substr(0, end));
}

ExitStatus VirtualDevice::stop(std::chrono::milliseconds timeout) {
    process_->signal(SIGTERM);
    // Falls back to SIGKILL when the program has not ended by the time-out.
    if (auto status = process_->wait(timeout)) return *status;
    return process_->kill();
}

ExitStatus VirtualDevice::kill() { return process_->kill(); }

bool VirtualDevice::running() { return process_->running(); }

}  // namespace kelvane::test
