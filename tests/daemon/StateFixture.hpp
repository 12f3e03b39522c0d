/*
 * Builds a HelperDaemonState on top of an in-process virtual SMC device, with a clock the test
 * sets by hand and a vector that captures log lines. Tests call send for requests and tick or
 * tickAt for the periodic check, then read fan mode, target and maximum back from the device's
 * status. start rebuilds everything, optionally on another profile, and the state takes the
 * current clock value as its starting uptime.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "InProcessDevice.hpp"
#include "daemon/HelperDaemonState.hpp"
#include "daemon/HelperRequestHandler.hpp"
#include "daemon/HelperTick.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {

// A daemon state over an in-process device, a clock the test moves by hand
// and a captured log: the request handler and the tick without any socket.
class StateFixture : public ::testing::Test {
protected:
    void SetUp() override { start("mode-keys"); }

    // The state is destroyed before the device, which removes its hook, and the new device
    // installs its hook before the SMC client is built on top of it.
    void start(const std::string& profile) {
        state_.reset();
        device_.reset();
        device_ = std::make_unique<InProcessDevice>(profile);
        auto smc = std::make_shared<SMCClient>();
        // No HID library: the core temperature comes from the SMC keys alone.
        auto sensors = std::make_unique<SensorMonitor>(smc, (dir_ / "no-hid.so").string());
        state_ = std::make_unique<HelperDaemonState>(smc, std::move(sensors), now_);
    }

    // The trailing newline frames the JSON as one request line, as the socket path would send it.
    HelperResponse send(const nlohmann::json& request) {
        return handleHelperRequestBytes(*state_, request.dump() + "\n", clock());
    }
    // The typed overload can carry NaN and infinity, which JSON text cannot.
    HelperResponse send(const HelperRequest& request) { return handleHelperRequest(*state_, request, clock()); }

    void tick() { runHelperTick(*state_, clock(), [this](const std::string& line) { log_.push_back(line); }); }
    void tickAt(double core) {
        device_->must({"pin", "TC0C", std::to_string(core)});
        tick();
    }

    // The lambda reads now_ at each call, so a test that moves now_ between calls changes what the
    // next request or tick sees.
    UptimeClock clock() {
        return [this] { return now_; };
    }

    // The index is a long long so tests can send values that do not fit in an int.
    static nlohmann::json setFan(long long index, double rpm) {
        return {{"version", 1}, {"action", "setFan"}, {"fanIndex", index}, {"rpm", rpm}};
    }
    static nlohmann::json action(const std::string& name) { return {{"version", 1}, {"action", name}}; }

    int mode(int fan) { return device_->fan(fan).at("mode").get<int>(); }
    double target(int fan) { return device_->fan(fan).at("target").get<double>(); }
    double maximum(int fan) { return device_->fan(fan).at("max").get<double>(); }

    // Members are destroyed in reverse order, so state_ goes before device_, and root_ points at
    // dir_ only after dir_ exists.
    TempDir dir_;
    ScopedEnv root_{"KELVANE_ROOT", dir_.path().string()};
    double now_ = 1000;
    std::unique_ptr<InProcessDevice> device_;
    std::unique_ptr<HelperDaemonState> state_;
    std::vector<std::string> log_;
};

}  // namespace kelvane::test
