#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "smc/SMCClient.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {

// The SMCError that `f` throws; a test failure (and some error) when it throws none.
template <class F>
SMCError caught(F&& f) {
    try {
        f();
    } catch (const SMCError& e) {
        return e;
    }
    ADD_FAILURE() << "no SMCError thrown";
    return SMCError::openFailed();
}

// One write command from the device's log.
struct Write {
    std::string key;
    std::string bytes;  // lower-case hex
    int result = 0;
    bool operator==(const Write&) const = default;
};

inline void PrintTo(const Write& w, std::ostream* os) { *os << w.key << '=' << w.bytes << " (result " << w.result << ')'; }

// One private virtual SMC device per test, and helpers over its control
// channel and command log.
class DeviceFixture : public ::testing::Test {
protected:

    void start(const std::string& profile) { device_ = std::make_unique<VirtualDevice>(dir_.path(), profile); }

    VirtualDevice& device() { return *device_; }

    void ctl(const std::string& line) {
        const nlohmann::json reply = device_->ctl(line);
        ASSERT_TRUE(reply.value("ok", false)) << line << ": " << reply.dump();
    }

    nlohmann::json status() { return device_->ctl("status"); }

    // Log entries with the given filters ("command=6", "key=F0Md"...).
    nlohmann::json log(const std::string& filters = "") {
        const nlohmann::json reply = device_->ctl("log " + filters);
        EXPECT_TRUE(reply.value("ok", false)) << reply.dump();
        return reply.at("entries");
    }

    std::vector<Write> writes() {
        std::vector<Write> list;
        for (const auto& e : log("command=6"))
            list.push_back({e.at("key").get<std::string>(), e.at("bytes").get<std::string>(), e.at("result").get<int>()});
        return list;
    }

    void clearLog() { ctl("log-clear"); }

    TempDir dir_;
    ScopedEnv root_{"KELVANE_ROOT", dir_.path().string()};
    std::unique_ptr<VirtualDevice> device_;
};

}  // namespace kelvane::test
