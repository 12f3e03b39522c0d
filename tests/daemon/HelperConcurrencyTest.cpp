// A fan request that waits for the thermal unlock, caught in its wait, and
// what else the daemon does meanwhile: the tick (the failsafe above all) and
// a stop's release. The request runs on a thread of its own and is held at
// its first pause until the test lets it go, so nothing here races a clock.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InProcessDevice.hpp"
#include "daemon/HelperFanRelease.hpp"
#include "daemon/HelperRequestHandler.hpp"
#include "daemon/HelperTick.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

using namespace std::chrono_literals;

// Holds the thread that reaches it until opened; once open it holds nobody.
class PauseGate {
public:
    void reach() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (open_) return;
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool waitUntilReached() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 30s, [this] { return reached_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

class HelperConcurrencyTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (gate_) gate_->open();
        if (request_.valid()) request_.wait();
    }

    void useDevice(const std::string& profile) {
        state_.reset();
        device_.reset();
        gate_ = std::make_unique<PauseGate>();
        device_ = std::make_unique<InProcessDevice>(profile);
        // The SMC client's pause between tries of the unlock: the first one
        // holds the request there.
        auto smc = std::make_shared<SMCClient>(SMCClockHooks{[this] { return smcNow_.load(); },
                                                             [this](std::chrono::steady_clock::duration d) {
                                                                 smcNow_ = smcNow_.load() + d;
                                                                 gate_->reach();
                                                             }});
        auto sensors = std::make_unique<SensorMonitor>(smc, (dir_ / "no-hid.so").string());
        state_ = std::make_unique<HelperDaemonState>(smc, std::move(sensors), now_.load());
    }

    HelperResponse send(const nlohmann::json& request) {
        return handleHelperRequestBytes(*state_, request.dump() + "\n", clock(), sink());
    }
    static nlohmann::json setAllFans(double rpm) { return {{"version", 1}, {"action", "setAllFans"}, {"rpm", rpm}}; }

    // Sends the request on a thread of its own and returns once it waits in
    // its first pause.
    void sendUntilItWaits(const nlohmann::json& request) {
        request_ = std::async(std::launch::async, [this, request] { return send(request); });
        ASSERT_TRUE(gate_->waitUntilReached()) << "the request never waited for the unlock";
    }
    HelperResponse reply() {
        gate_->open();
        return request_.get();
    }

    // Runs `work` while the request waits; false when it could not finish
    // (it waited behind the request), after letting the request go.
    bool runsMeanwhile(const std::function<void()>& work) {
        auto done = std::async(std::launch::async, work);
        const bool finished = done.wait_for(30s) == std::future_status::ready;
        if (!finished) gate_->open();
        done.get();
        return finished;
    }

    void tick() { runHelperTick(*state_, clock(), sink()); }
    UptimeClock clock() {
        return [this] { return now_.load(); };
    }
    HelperLogSink sink() {
        return [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(logMutex_);
            log_.push_back(line);
        };
    }
    std::vector<std::string> logged() {
        std::lock_guard<std::mutex> guard(logMutex_);
        return log_;
    }

    TempDir dir_;
    ScopedEnv root_{"KELVANE_ROOT", dir_.path().string()};
    std::atomic<double> now_{1000};
    std::atomic<std::chrono::steady_clock::time_point> smcNow_{};
    std::unique_ptr<PauseGate> gate_;
    std::unique_ptr<InProcessDevice> device_;
    std::unique_ptr<HelperDaemonState> state_;
    std::future<HelperResponse> request_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

// The application's set, sent again on its next poll, waits for fan 1's
// unlock while the cores read 99 °C. The tick used to wait behind it (the
// failsafe triggered 7.8 s after the pin instead of 3.6 s), and the set's
// time-out lowered "Ftst" first, handing both fans to the system. Now the
// ticks run meanwhile: the failsafe triggers on the second, holds fan 0 at
// full speed at once, and the request gives way to it, lowering nothing.
TEST_F(HelperConcurrencyTest, TheFailsafeActsWhileASetWaitsForTheUnlock) {
    const struct {
        const char* profile;
        std::vector<std::vector<std::string>> setup;
        const char* fault;
    } cases[] = {
        {"mode-keys", {}, "F1Md"},
        {"ftst-unlock", {{"unlock", "mode-zero", "0"}}, "F1md"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useDevice(c.profile);
        for (const auto& words : c.setup) device_->must(words);
        ASSERT_TRUE(send(setAllFans(2400)).ok());
        device_->must({"fail", c.fault, "all", "133"});
        device_->must({"pin", "TC0P", "99"});

        ASSERT_NO_FATAL_FAILURE(sendUntilItWaits(setAllFans(2400)));
        for (int i = 0; i < 2; ++i) {
            now_ = now_ + 2;
            ASSERT_TRUE(runsMeanwhile([this] { tick(); })) << "the tick waited behind the request";
        }
        EXPECT_TRUE(state_->emergencyActive);
        const nlohmann::json fan0 = device_->fan(0);
        EXPECT_EQ(fan0.at("mode"), 1);
        EXPECT_EQ(fan0.at("target"), fan0.at("max"));

        // Well past its time-out the request goes on, and gives way.
        smcNow_ = smcNow_.load() + 30s;
        const HelperResponse refused = reply();
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(refused.emergencyActive(), true);
        EXPECT_EQ(refused.message().value_or("").rfind("Thermal emergency protection active;", 0), 0u)
            << refused.message().value_or("");
        // The unlock the failsafe raised for fan 1 stays up.
        EXPECT_EQ(device_->ftst(), 1);
        EXPECT_EQ(device_->fan(0).at("mode"), 1);
        EXPECT_EQ(device_->fan(0).at("target"), fan0.at("max"));
        EXPECT_FALSE(state_->fanRequestWaiting);
    }
}

// A stop while a set waits for the unlock used to wait behind it, and said
// at its deadline that AppleSMC did not answer in time, though the device
// answered every command. The release runs meanwhile.
TEST_F(HelperConcurrencyTest, AStopReleasesTheFansWhileASetWaitsForTheUnlock) {
    useDevice("ftst-unlock");
    device_->must({"unlock", "never"});
    ASSERT_NO_FATAL_FAILURE(sendUntilItWaits(setAllFans(2400)));
    ASSERT_EQ(device_->ftst(), 1);

    FanRelease release;
    ASSERT_TRUE(runsMeanwhile([&] {
        std::lock_guard<std::mutex> guard(state_->lock);
        release = releaseFansBeforeExit(*state_, 0ms, [](std::chrono::milliseconds) {});
    })) << "the stop waited behind the request";
    EXPECT_TRUE(release.complete()) << fanReleaseFailureText(release);
    EXPECT_EQ(device_->ftst(), 0);
    EXPECT_EQ(device_->fan(0).at("mode"), 3);
}

// While a set waits, a tick does not retry a release an earlier setAuto left
// pending: it would hand back the fans the set has just forced.
TEST_F(HelperConcurrencyTest, AReleaseLeftPendingIsNotRetriedUnderAWaitingSet) {
    useDevice("mode-keys");
    ASSERT_TRUE(send(setAllFans(3000)).ok());
    device_->must({"fail", "F1Md", "write", "133"});
    ASSERT_FALSE(send({{"version", 1}, {"action", "setAuto"}}).ok());
    ASSERT_TRUE(state_->releasePending);
    device_->must({"fail", "F1Md", "all", "133"});

    ASSERT_NO_FATAL_FAILURE(sendUntilItWaits(setAllFans(2500)));
    ASSERT_EQ(device_->fan(0).at("target"), 2500);
    now_ = now_ + 2;
    ASSERT_TRUE(runsMeanwhile([this] { tick(); }));
    EXPECT_EQ(device_->fan(0).at("mode"), 1);

    smcNow_ = smcNow_.load() + 30s;
    EXPECT_EQ(reply().message(),
              "Could not set fan 1: Failed to write SMC key 'F1Md' (rc=-2, smc=0x85). Fan 0 took the new target.");
    EXPECT_EQ(device_->fan(0).at("mode"), 1);
}

}  // namespace
}  // namespace kelvane::test
