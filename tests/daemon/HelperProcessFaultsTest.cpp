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
#include "sensors/SensorAggregation.hpp"
#include "support/Daemon.hpp"
#include "support/Eventually.hpp"
#include "support/LogLines.hpp"
#include "support/Stall.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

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

// What a stop says is what the device shows: a fan left forced, a fan that
// cannot be read (never forced: not "still forced"), and the fans handed back
// at once while a set waits for the thermal unlock (the stop used to wait
// behind it and say at its deadline that AppleSMC did not answer in time).
TEST_F(HelperProcessFaultsTest, AStopSaysWhatTheDeviceShows) {
    const struct {
        const char* name;
        const char* profile;
        bool setFirst;
        std::vector<std::string> faults;
        bool setWaiting;  // a set waits for the unlock when the signal comes
        int status;
        std::string last;
        bool fan0Forced;
    } cases[] = {
        {"a fan still forced", "mode-keys", true, {"fail F0Md write 0x85"}, false, 1,
         kStuckFan0 + " Exiting with fans still forced.", true},
        {"a fan that cannot be read", "mode-keys", false, {"fail F1Md all 0x86"}, false, 1,
         "Fan 1 cannot be read: Failed to read SMC key 'F1Md' (rc=-2, smc=0x86). Exiting with fans possibly still "
         "forced.",
         false},
        {"a set waiting for the unlock", "ftst-unlock", false, {"unlock never"}, true, 0,
         "Automatic fan control restored for every fan.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device_ = std::make_unique<VirtualDevice>(dir_.path(), c.profile);
        daemon_ = std::make_unique<Daemon>(dir_.path());
        if (c.setFirst) {
            ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3500.0), 15).ok());
        }
        for (const auto& fault : c.faults) ASSERT_TRUE(device_->ctl(fault).value("ok", false));
        std::thread waiting;
        if (c.setWaiting) {
            waiting = std::thread([&] {
                try {
                    client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3500.0), 15);
                } catch (const HelperClientError&) {
                    // The daemon ends before it answers.
                }
            });
            ASSERT_TRUE(eventually([&] { return !device_->ctl("log key=Ftst command=6").at("entries").empty(); }));
        }

        const ExitStatus status = daemon_->stop(SIGTERM, std::chrono::seconds(15));
        if (waiting.joinable()) waiting.join();
        EXPECT_TRUE(status.exitedWith(c.status));
        const std::string log = untimed(daemon_->process().stderrText());
        EXPECT_NE(log.find("[kelvane-helper] Caught signal 15, restoring fans to Auto.\n"
                           "[kelvane-helper] " + c.last + "\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(forced(0), c.fan0Forced);
        EXPECT_FALSE(forced(1));
        EXPECT_EQ(device_->ctl("status").at("ftst"), 0);
        EXPECT_FALSE(std::filesystem::exists(daemon_->socketPath()));
        daemon_.reset();
        device_.reset();
    }
}

// The service manager kills a daemon 5 s after its SIGTERM. Waiting on a
// device that stopped answering, first behind a request stuck in it and then
// in its own release, the stop took 5-11 s and its last line died with it.
TEST_F(HelperProcessFaultsTest, AStopUnderAStalledDeviceEndsWithinTheGraceAndSaysSo) {
    startAll();
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3500.0), 15).ok());
    ASSERT_TRUE(stall(device_->process().pid()));
    std::thread stuck([&] {
        try {
            client().send(HelperRequest(HelperAction::status), 15);
        } catch (const HelperClientError&) {
            // The daemon ends before it can answer.
        }
    });
    // Requests are served on the daemon's main thread: the status is stuck
    // there in the device (after waiting out a tick stuck in it first, maybe).
    const pid_t daemon = daemon_->process().pid();
    ASSERT_TRUE(eventually([&] { return waitsOnPeer(daemon, device_->process().pid(), daemon); }))
        << "the status request never reached the stopped device";

    // As the service manager does it: SIGKILL 5 s after the SIGTERM.
    const ExitStatus status = daemon_->stop(SIGTERM, std::chrono::seconds(5));
    stuck.join();
    resume(device_->process().pid());
    EXPECT_TRUE(status.exitedWith(1)) << status.signal;
    const std::string log = untimed(daemon_->process().stderrText());
    const std::string last =
        "[kelvane-helper] Caught signal 15, restoring fans to Auto.\n"
        "[kelvane-helper] Automatic fan control not restored: AppleSMC did not answer in time. Exiting with fans "
        "possibly still forced.\n";
    EXPECT_EQ(log.substr(log.size() - std::min(log.size(), last.size())), last) << log;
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
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] " + kStuckFan0 + " Retrying on every tick.\n"); }));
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

// During the failsafe the cores read 99 °C, while the HID sensors (the
// reader's fallback) read cool. A reading in which core keys that answered
// before fail (every core key refused, or the SMC out of reach after a
// stall) used to release the failsafe on the HID values; it never does, nor
// does any reading while the cores stay hot. The cores cooling does.
TEST_F(HelperProcessFaultsTest, ACoolReadingWithoutTheCoreKeysNeverReleasesTheFailsafe) {
    startAll();
    ASSERT_TRUE(device_->ctl("pin TC0P 99").value("ok", false));
    ASSERT_TRUE(eventually([&] { return request(HelperAction::ping).emergencyActive() == true; }));
    // Ticks since `seq` in the device's command log: each reads TC0P once,
    // and once more in the fallback when every core key fails.
    const auto next = [&] { return device_->ctl("log limit=1").at("next").get<long long>(); };
    const auto readsOfTheHotKey = [&](long long since) {
        return device_->ctl({"log", "key=TC0P", "command=5", "since=" + std::to_string(since)}).at("entries").size();
    };
    const auto stillHeldAfterReads = [&](std::size_t reads) {
        const long long since = next();
        if (!eventually([&] { return readsOfTheHotKey(since) >= reads; })) return false;
        return request(HelperAction::ping).emergencyActive() == true;
    };

    const nlohmann::json keys = device_->ctl("keys T").at("keys");
    for (const auto& key : keys) {
        const std::string name = key.at("key");
        if (countsAsCoreKey(name)) {
            ASSERT_TRUE(device_->ctl("fail " + name + " read 133").value("ok", false));
        }
    }
    EXPECT_TRUE(stillHeldAfterReads(6));  // three ticks
    EXPECT_TRUE(eventually([&] { return logged(" \u2014 keeping the emergency lock.\n"); }));
    ASSERT_TRUE(device_->ctl("unfail all").value("ok", false));

    ASSERT_TRUE(stall(device_->process().pid()));
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Lost the connection to AppleSMC; reconnecting.\n"); }));
    resume(device_->process().pid());
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Reconnected to AppleSMC.\n"); }));
    EXPECT_TRUE(stillHeldAfterReads(3));  // three ticks
    EXPECT_FALSE(logged("Core temp cooled"));

    ASSERT_TRUE(device_->ctl("unpin TC0P").value("ok", false));
    EXPECT_TRUE(eventually([&] { return request(HelperAction::ping).emergencyActive() == false; }));
    // The daemon's standard error reaches the test through a pipe, after its reply may.
    EXPECT_TRUE(eventually([&] { return logged("\u00B0C \u2014 releasing emergency lock.\n"); }));
}

// The failsafe on a machine whose thermal unlock never takes effect used to
// hold the daemon 6.5 s per fan on every tick: most requests went unanswered
// and nothing said why the fans stayed in the system's control.
TEST_F(HelperProcessFaultsTest, AnEmergencyThatCannotUnlockTheFansKeepsAnsweringAndSaysWhy) {
    device_ = std::make_unique<VirtualDevice>(dir_.path(), "ftst-unlock");
    ASSERT_TRUE(device_->ctl("unlock never").value("ok", false));
    daemon_ = std::make_unique<Daemon>(dir_.path());
    ASSERT_TRUE(device_->ctl("pin TC0P 99").value("ok", false));
    ASSERT_TRUE(eventually([&] { return logged("Thermal failsafe triggered"); }));

    const std::string failure =
        "[kelvane-helper] Thermal failsafe could not force fans 0, 1 to maximum speed: Timed out waiting for "
        "AppleSMC thermal unlock (Ftst). Retrying on every tick.\n";
    // Every request answered within the application's status deadline while
    // the hold retries, through the unlock's time-out and two ticks more.
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    std::optional<Clock::time_point> until;
    int answered = 0;
    while (!until || Clock::now() < *until) {
        ASSERT_LT(Clock::now(), giveUp) << daemon_->process().stderrText();
        const HelperResponse status = client().send(HelperRequest(HelperAction::status), 2);
        ASSERT_TRUE(status.ok()) << status.message().value_or("");
        EXPECT_EQ(status.emergencyActive(), true);
        ++answered;
        if (!until && logged(failure)) until = Clock::now() + std::chrono::seconds(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_GT(answered, 50);
    const std::string log = untimed(daemon_->process().stderrText());
    EXPECT_EQ(log.find(failure), log.rfind(failure)) << log;  // once

    const HelperResponse refused = client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3000.0), 2);
    EXPECT_EQ(refused.message(),
              "Thermal emergency protection active; fans not at maximum speed: Timed out waiting for AppleSMC "
              "thermal unlock (Ftst).");
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));

    // The unlock takes effect at last: the hold forces both fans.
    ASSERT_TRUE(device_->ctl("unlock mode-zero 0").value("ok", false));
    EXPECT_TRUE(eventually([&] { return logged("[kelvane-helper] Thermal failsafe holds every fan at maximum speed.\n"); }));
    EXPECT_TRUE(forced(0) && forced(1));
    EXPECT_EQ(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3000.0), 2).message(),
              "Thermal emergency protection active; fans held at maximum speed.");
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
    EXPECT_EQ(daemon_->exchange(Daemon::kPing + "\n", std::chrono::seconds(30)),
              R"({"emergencyActive":false,"failsafeTempC":92.0,"message":"pong","ok":true,"protocolVersion":1})"
              "\n");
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
              "[kelvane-helper] Another daemon is running on " + daemon_->socketPath() + "; exiting.\n");
    EXPECT_TRUE(forced(0));
    EXPECT_EQ(request(HelperAction::ping).message(), "pong");
    EXPECT_TRUE(daemon_->running());
}

// Both used to find no socket, both bind (the second over the first's file),
// and both stay alive: two writers of the same fans.
TEST_F(HelperProcessFaultsTest, OfTwoDaemonsStartedAtTheSameInstantOneRuns) {
    device_ = std::make_unique<VirtualDevice>(dir_.path());
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        // Started one right after the other: each is still opening the SMC
        // when the other looks for a socket.
        const std::unique_ptr<Process> first = Daemon::launch(dir_.path());
        const std::unique_ptr<Process> second = Daemon::launch(dir_.path());

        std::vector<Process*> ended;
        std::vector<Process*> running;
        ASSERT_TRUE(eventually([&] {
            ended.clear();
            running.clear();
            for (Process* daemon : {first.get(), second.get()}) {
                if (daemon->stderrText().find("Listening on") != std::string::npos) running.push_back(daemon);
                else if (daemon->wait(std::chrono::milliseconds(0))) ended.push_back(daemon);
            }
            return ended.size() + running.size() == 2;
        }));
        ASSERT_EQ(running.size(), 1u) << first->stderrText() << second->stderrText();
        ASSERT_EQ(ended.size(), 1u);
        const std::string loser = ended.front()->stderrText();
        EXPECT_TRUE(loser.find("Another daemon is running on") != std::string::npos) << loser;
        EXPECT_EQ(request(HelperAction::ping).message(), "pong");
        running.front()->signal(SIGTERM);
        ASSERT_TRUE(running.front()->wait(std::chrono::seconds(15)));
    }
}

}  // namespace
}  // namespace kelvane::test
