// kelvane-helper as a process when things go wrong around it: fans that will
// not return, a device that stops, stalls and comes back, a client that drips
// its request, a second daemon on the same socket.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/HelperIPCClient.hpp"
#include "support/Daemon.hpp"
#include "support/Eventually.hpp"
#include "support/LogLines.hpp"
#include "support/Stall.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

const std::string kPing = R"({"version":1,"action":"ping"})";
const std::string kStuckFan0 =
    "Automatic fan control not restored for fan 0: Failed to write SMC key 'F0Md' (rc=-2, smc=0x85).";

class HelperProcessFaultsTest : public ::testing::Test {
protected:
    void startAll() {
        device_ = std::make_unique<VirtualDevice>(dir_.path());
        daemon_ = std::make_unique<Daemon>(dir_.path());
    }
    HelperIPCClient client() const { return HelperIPCClient(Daemon::socketPathUnder(dir_.path()).string()); }
    HelperResponse request(HelperAction action) { return client().send(HelperRequest(action), 15); }
    bool forced(int index) { return device_->ctl("status").at("fans").at(index).at("mode") == 1; }
    bool logged(const std::string& text) {
        return untimed(daemon_->process().stderrText()).find(text) != std::string::npos;
    }

    TempDir dir_;
    std::unique_ptr<VirtualDevice> device_;
    std::unique_ptr<Daemon> daemon_;
};

TEST_F(HelperProcessFaultsTest, AStopThatCannotReturnAFanSaysSoAndFails) {
    startAll();
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3500.0), 15).ok());
    ASSERT_TRUE(device_->ctl("fail F0Md write 0x85").value("ok", false));

    const ExitStatus status = daemon_->stop(SIGTERM);
    EXPECT_TRUE(status.exitedWith(1));
    const std::string log = untimed(daemon_->process().stderrText());
    EXPECT_NE(log.find("[kelvane-helper] Caught signal 15, restoring fans to Auto.\n"
                       "[kelvane-helper] " + kStuckFan0 + " Exiting with fans still forced.\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(forced(0));
    EXPECT_FALSE(forced(1));
    EXPECT_FALSE(std::filesystem::exists(daemon_->socketPath()));
}

// A daemon killed with fans forced, and a fault that keeps one of them
// forced: the next daemon keeps trying from its first tick.
TEST_F(HelperProcessFaultsTest, ALeftoverFanThatWillNotReturnIsRetriedByTheNextDaemon) {
    startAll();
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3500.0), 15).ok());
    daemon_->kill();
    ASSERT_TRUE(device_->ctl("fail F0Md write 0x85").value("ok", false));

    daemon_ = std::make_unique<Daemon>(dir_.path());
    EXPECT_TRUE(logged("[kelvane-helper] " + kStuckFan0 + " Retrying on every tick.\n"));
    EXPECT_TRUE(forced(0));
    EXPECT_FALSE(forced(1));
    ASSERT_TRUE(device_->ctl("unfail all").value("ok", false));
    EXPECT_TRUE(eventually([&] { return !forced(0); }));
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Automatic fan control restored for every fan.\n"); }));
}

TEST_F(HelperProcessFaultsTest, ADeviceStoppedAndStartedAgainIsServedAgain) {
    startAll();
    device_->stop();
    device_.reset();
    const HelperResponse away = request(HelperAction::status);
    EXPECT_FALSE(away.ok());
    EXPECT_EQ(away.message(), "Unable to open AppleSMC IOKit service.");
    EXPECT_FALSE(away.fans());
    EXPECT_EQ(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3000.0), 15).message(),
              "Unable to open AppleSMC IOKit service.");
    EXPECT_EQ(request(HelperAction::ping).message(), "pong");
    // Written before the reply, read from the daemon's pipe a moment later.
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Lost the connection to AppleSMC; reconnecting.\n"); }));

    device_ = std::make_unique<VirtualDevice>(dir_.path());
    ASSERT_TRUE(eventually([&] { return request(HelperAction::status).ok(); }));
    EXPECT_EQ(request(HelperAction::status).fans()->size(), 2u);
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Reconnected to AppleSMC.\n"); }));
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3000.0), 15).ok());
    EXPECT_TRUE(forced(0) && forced(1));

    ASSERT_TRUE(device_->ctl({"pin", "TC0C", "99"}).value("ok", false));
    EXPECT_TRUE(eventually([&] { return request(HelperAction::ping).emergencyActive() == true; }));
}

TEST_F(HelperProcessFaultsTest, ADeviceThatStallsIsReportedAndUsedAgainOnceItAnswers) {
    startAll();
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3000.0), 15).ok());
    ASSERT_TRUE(stall(device_->process().pid()));
    // The first command to the silent device gives up after 5 s.
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Lost the connection to AppleSMC; reconnecting.\n"); }));
    resume(device_->process().pid());

    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Reconnected to AppleSMC.\n"); }));
    const HelperResponse status = request(HelperAction::status);
    ASSERT_TRUE(status.ok()) << status.message().value_or("");
    EXPECT_EQ(status.fans()->size(), 2u);
    const HelperResponse restored = request(HelperAction::setAuto);
    EXPECT_EQ(restored.message(), "Restored automatic fan control.");
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));
}

// One byte now and then, each well within 5 s of the last, used to hold the
// daemon for as long as the client liked.
TEST_F(HelperProcessFaultsTest, AClientThatDripsItsRequestIsCutOffAfterFiveSeconds) {
    startAll();
    const int dripper = connectUnixSocket(daemon_->socketPath());
    ASSERT_GE(dripper, 0);
    std::atomic<int> dripped{0};
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        // White space is no request: up to 60 bytes over a minute.
        while (!stop && dripped < 60) {
            if (::send(dripper, " ", 1, MSG_NOSIGNAL) != 1) break;
            ++dripped;
            for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    ASSERT_TRUE(eventually([&] { return dripped > 0; }));

    // Served once the dripping client's five seconds are up.
    EXPECT_EQ(daemon_->exchange(kPing + "\n", std::chrono::seconds(30)),
              R"({"emergencyActive":false,"failsafeTempC":92.0,"message":"pong","ok":true,"protocolVersion":1})" "\n");
    char buffer[512] = {};
    const ssize_t n = ::recv(dripper, buffer, sizeof buffer - 1, 0);
    stop = true;
    drip.join();
    ::close(dripper);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
              R"({"message":"Malformed request payload.","ok":false,"protocolVersion":1})" "\n");
    EXPECT_LT(dripped.load(), 60);
}

TEST_F(HelperProcessFaultsTest, ASecondDaemonLeavesTheLiveOneAndItsFansAlone) {
    startAll();
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setFan, 0, 3300.0), 15).ok());

    auto second = Daemon::launch(dir_.path());
    const auto status = second->wait(std::chrono::seconds(15));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    EXPECT_EQ(untimed(second->stderrText()),
              "[kelvane-helper] Another daemon is listening on " + daemon_->socketPath() + "; exiting.\n");
    EXPECT_TRUE(forced(0));
    EXPECT_EQ(request(HelperAction::ping).message(), "pong");
    EXPECT_TRUE(daemon_->running());
}

}  // namespace
}  // namespace kelvane::test
