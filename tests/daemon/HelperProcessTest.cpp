// kelvane-helper as a process against the virtual SMC device process: what
// only a running daemon shows (start-up and exit, the socket, framing,
// peers, signals, real ticks).
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "protocol/HelperIPCClient.hpp"
#include "support/Daemon.hpp"
#include "support/Eventually.hpp"
#include "support/LogLines.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

#ifndef KELVANE_DAEMON_PROBE_PATH
#error "KELVANE_DAEMON_PROBE_PATH must name the probe program"
#endif

namespace kelvane::test {
namespace {

constexpr uid_t kNobody = 65534;
const std::string kPong =
    R"({"emergencyActive":false,"failsafeTempC":92.0,"message":"pong","ok":true,"protocolVersion":1})" "\n";
const std::string kMalformed = R"({"message":"Malformed request payload.","ok":false,"protocolVersion":1})" "\n";

class HelperProcessTest : public ::testing::Test {
protected:
    void startDevice(const std::string& profile = "mode-keys") {
        device_ = std::make_unique<VirtualDevice>(dir_.path(), profile);
    }
    void startAll(const std::string& profile = "mode-keys") {
        startDevice(profile);
        daemon_ = std::make_unique<Daemon>(dir_.path());
    }

    HelperIPCClient client() const { return HelperIPCClient(Daemon::socketPathUnder(dir_.path()).string()); }
    nlohmann::json fan(int index) { return device_->ctl("status").at("fans").at(index); }
    bool forced(int index) { return fan(index).at("mode") == 1; }

    // The probe, run as another user, sends a ping; its output is the reply.
    Process::Result probeAs(uid_t uid) {
        ProcessOptions options;
        options.uid = uid;
        return Process::run({KELVANE_DAEMON_PROBE_PATH, daemon_->socketPath(), Daemon::kPing}, options);
    }

    TempDir dir_;
    std::unique_ptr<VirtualDevice> device_;
    std::unique_ptr<Daemon> daemon_;
};

TEST_F(HelperProcessTest, StartsListeningWithAnOpenSocketAndTheFanCount) {
    struct Case {
        const char* profile;
        int fans;
    };
    for (const Case& c : {Case{"mode-keys", 2}, Case{"forced-mask", 3}, Case{"fanless", 0}}) {
        TempDir dir;
        VirtualDevice device(dir.path(), c.profile);
        Daemon daemon(dir.path());
        EXPECT_EQ(untimed(daemon.process().stderrText()),
                  "[kelvane-helper] Listening on " + daemon.socketPath() + " (fans: " + std::to_string(c.fans) + ")\n");
        EXPECT_TRUE(everyLineTimed(daemon.process().stderrText())) << daemon.process().stderrText();
        struct stat info {};
        ASSERT_EQ(::stat(daemon.socketPath().c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0666u) << c.profile;
    }
}

TEST_F(HelperProcessTest, EveryActionOverTheSocket) {
    startAll();
    const HelperIPCClient helper = client();
    EXPECT_EQ(helper.send(HelperRequest(HelperAction::ping), 5), HelperResponse(true, "pong", std::nullopt, false, 92.0));

    const HelperResponse status = helper.send(HelperRequest(HelperAction::status), 5);
    ASSERT_TRUE(status.fans());
    ASSERT_EQ(status.fans()->size(), 2u);
    EXPECT_EQ(status.fans()->at(0).modeKey, "F0Md");

    const HelperResponse one = helper.send(HelperRequest(HelperAction::setFan, 1, 2400.0), 5);
    ASSERT_TRUE(one.ok()) << one.message().value_or("");
    EXPECT_EQ(fan(1).at("target"), 2400.0);
    EXPECT_TRUE(forced(1));
    EXPECT_EQ(one.fans()->at(1).mode, FanMode::manual);

    const HelperResponse all =
        helper.send(HelperRequest(HelperAction::setAllFans, std::nullopt, std::nullopt, std::vector<double>{3000, 3100}), 5);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(fan(0).at("target"), 3000.0);
    EXPECT_EQ(fan(1).at("target"), 3100.0);

    const HelperResponse beat = helper.send(HelperRequest(HelperAction::heartbeat), 5);
    EXPECT_TRUE(beat.ok());
    EXPECT_TRUE(beat.fans());

    EXPECT_EQ(helper.send(HelperRequest(HelperAction::setFailsafeTemp, std::nullopt, std::nullopt, std::nullopt, 88.0), 5),
              HelperResponse(true, std::nullopt, std::nullopt, false, 88.0));

    const HelperResponse autoReply = helper.send(HelperRequest(HelperAction::setAuto), 5);
    EXPECT_EQ(autoReply.message(), "Restored automatic fan control.");
    EXPECT_EQ(autoReply.failsafeTempC(), 88.0);
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));

    const HelperResponse wrong = helper.send(HelperRequest(HelperAction::setFan, 7, 2000.0), 5);
    EXPECT_EQ(wrong.message(), "Fan index 7 out of range.");
    EXPECT_EQ(daemon_->exchange(R"({"version":2,"action":"ping"})" "\n"),
              R"({"message":"Protocol version mismatch.","ok":false,"protocolVersion":1})" "\n");
}

TEST_F(HelperProcessTest, FramingSplitWritesOversizedRequestsAndRequestsWithoutLineFeed) {
    startAll();
    // One request in three writes.
    const int fd = connectUnixSocket(daemon_->socketPath());
    ASSERT_GE(fd, 0);
    for (const std::string part : {R"({"version")", R"(:1,"action":)", "\"ping\"}\n"}) {
        ASSERT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    char buffer[512] = {};
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), kPong);

    // 20000 bytes and no line feed: cut at 16384 and undecodable.
    EXPECT_EQ(daemon_->exchange(std::string(20000, ' ')), kMalformed);
    // A request that would be valid whole, but whose end lies past the cap.
    EXPECT_EQ(daemon_->exchange(R"({"version":1,)" + std::string(20000, ' ') + R"("action":"ping"})" "\n"), kMalformed);
    // Padding that ends before the cap is only white space.
    EXPECT_EQ(daemon_->exchange(Daemon::kPing + std::string(16000, ' ') + "\n"), kPong);
}

TEST_F(HelperProcessTest, ClientGoneQuietHoldsTheDaemonOnlyUntilItsReadTimesOut) {
    startAll();
    // A whole request without its line feed, then silence.
    const int quiet = connectUnixSocket(daemon_->socketPath());
    ASSERT_GE(quiet, 0);
    ASSERT_EQ(::send(quiet, Daemon::kPing.data(), Daemon::kPing.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(Daemon::kPing.size()));
    // The next client is served once the quiet one's read has timed out
    // (5 s), well within 15 s.
    EXPECT_EQ(daemon_->exchange(Daemon::kPing + "\n", std::chrono::seconds(15)), kPong);
    // By then the quiet one's request was served as it stood.
    char buffer[512] = {};
    const ssize_t n = ::recv(quiet, buffer, sizeof buffer - 1, MSG_DONTWAIT);
    ::close(quiet);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), kPong);
}

TEST_F(HelperProcessTest, ClientsLeavingBeforeTheirReplyDoNotStopTheDaemon) {
    startAll();
    for (int i = 0; i < 20; ++i) {
        const int fd = connectUnixSocket(daemon_->socketPath());
        ASSERT_GE(fd, 0);
        const std::string line = R"({"version":1,"action":"status"})" "\n";
        ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL), static_cast<ssize_t>(line.size()));
        ::close(fd);
    }
    EXPECT_EQ(daemon_->exchange(Daemon::kPing + "\n"), kPong);
    EXPECT_TRUE(daemon_->running());
}

TEST_F(HelperProcessTest, StaleSocketFilesAreReplaced) {
    startDevice();
    const auto path = Daemon::socketPathUnder(dir_.path());
    std::filesystem::create_directories(path.parent_path());
    {
        // A socket left by a daemon that was killed: bound, nobody listening.
        Daemon first(dir_.path());
        first.kill();
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    Daemon second(dir_.path());
    EXPECT_EQ(second.exchange(Daemon::kPing + "\n"), kPong);
    second.stop();

    std::ofstream(path) << "not a socket";
    Daemon third(dir_.path());
    EXPECT_EQ(third.exchange(Daemon::kPing + "\n"), kPong);
}

TEST_F(HelperProcessTest, StartUpFailures) {
    const auto path = Daemon::socketPathUnder(dir_.path());
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "left alone";

    // Not root: says so and touches nothing.
    ProcessOptions nobody;
    nobody.uid = kNobody;
    auto asNobody = Daemon::launch(dir_.path(), nobody);
    auto status = asNobody->wait(std::chrono::seconds(15));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    EXPECT_EQ(untimed(asNobody->stderrText()), "[kelvane-helper] Must run as root to write AppleSMC fan keys.\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    // No device.
    auto noDevice = Daemon::launch(dir_.path());
    status = noDevice->wait(std::chrono::seconds(15));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    EXPECT_EQ(untimed(noDevice->stderrText()),
              "[kelvane-helper] Failed to open AppleSMC: Unable to open AppleSMC IOKit service.\n");
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    // The socket's folder is missing.
    startDevice();
    std::filesystem::remove_all(path.parent_path());
    ProcessOptions options;
    options.env["KELVANE_ROOT"] = dir_.path().string();
    Process noFolder({Daemon::programPath()}, options);
    status = noFolder.wait(std::chrono::seconds(15));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    EXPECT_TRUE(everyLineTimed(noFolder.stderrText())) << noFolder.stderrText();
    EXPECT_EQ(untimed(noFolder.stderrText()), "[kelvane-helper] Cannot open the lock " + path.string() +
                                                  ".lock: No such file or directory; exiting.\n");
}

TEST_F(HelperProcessTest, OnlyRootAndTheConsoleUserAreServed) {
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    startAll();
    std::filesystem::permissions(dir_.path() / "var", std::filesystem::perms(0755));
    std::filesystem::permissions(dir_.path() / "var/run", std::filesystem::perms(0755));

    // No console user here: another user's connection is closed unanswered.
    Process::Result stranger = probeAs(kNobody);
    ASSERT_TRUE(stranger.status);
    EXPECT_EQ(stranger.status->code, 3) << stranger.out << stranger.err;
    EXPECT_EQ(stranger.out, "");

    // The same user once logind names it the active user of seat0.
    std::filesystem::create_directories(dir_.path() / "run/systemd/seats");
    std::ofstream(dir_.path() / "run/systemd/seats/seat0") << "IS_SEAT0=1\nACTIVE=c1\nACTIVE_UID=65534\n";
    Process::Result consoleUser = probeAs(kNobody);
    ASSERT_TRUE(consoleUser.status);
    EXPECT_EQ(consoleUser.status->code, 0);
    EXPECT_EQ(consoleUser.out, kPong);

    std::ofstream(dir_.path() / "run/systemd/seats/seat0", std::ios::trunc) << "ACTIVE_UID=1000\n";
    EXPECT_EQ(probeAs(kNobody).status->code, 3);
    EXPECT_EQ(daemon_->exchange(Daemon::kPing + "\n"), kPong);  // root always
}

TEST_F(HelperProcessTest, StopSignalsReturnForcedFansToAutomatic) {
    for (int signal : {SIGTERM, SIGINT}) {
        startAll();
        ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3500.0), 5).ok());
        ASSERT_TRUE(forced(0) && forced(1));

        const ExitStatus status = daemon_->stop(signal);
        EXPECT_TRUE(status.exitedWith(0)) << signal;
        EXPECT_FALSE(forced(0));
        EXPECT_FALSE(forced(1));
        EXPECT_FALSE(std::filesystem::exists(daemon_->socketPath()));
        // What the signal started, and that it was done.
        EXPECT_NE(untimed(daemon_->process().stderrText())
                      .find("[kelvane-helper] Caught signal " + std::to_string(signal) +
                            ", restoring fans to Auto.\n[kelvane-helper] Automatic fan control restored for every fan.\n"),
                  std::string::npos)
            << daemon_->process().stderrText();
        daemon_.reset();
        device_.reset();
    }
}

// launchd restarts a daemon that crashed; the new one must release what the
// old one left forced, the thermal unlock included.
TEST_F(HelperProcessTest, ARestartedDaemonReleasesFansAKilledOneLeftForced) {
    startAll("ftst-unlock");
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 4000.0), 15).ok());
    daemon_->kill();
    nlohmann::json status = device_->ctl("status");
    ASSERT_EQ(status.at("ftst"), 1);
    ASSERT_TRUE(forced(0) && forced(1));

    daemon_ = std::make_unique<Daemon>(dir_.path());
    status = device_->ctl("status");
    EXPECT_EQ(status.at("ftst"), 0);
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));
}

TEST_F(HelperProcessTest, ThermalFailsafeOnRealTicks) {
    startAll();
    ASSERT_TRUE(device_->ctl({"pin", "TC0C", "99"}).value("ok", false));
    // Two ticks, 2 s apart, the first 2 s after start.
    ASSERT_TRUE(eventually([&] { return client().send(HelperRequest(HelperAction::ping), 5).emergencyActive() == true; }));
    // Written before the reply, read from the daemon's pipe a moment later.
    EXPECT_TRUE(eventually([&] {
        return untimed(daemon_->process().stderrText())
                   .find("[kelvane-helper] Thermal failsafe triggered at 99.0\u00B0C (limit 92.0\u00B0C)!\n") !=
               std::string::npos;
    })) << daemon_->process().stderrText();
    EXPECT_EQ(fan(0).at("target"), fan(0).at("max"));
    EXPECT_EQ(fan(1).at("target"), fan(1).at("max"));

    const HelperResponse refused = client().send(HelperRequest(HelperAction::setFan, 0, 2000.0), 5);
    EXPECT_EQ(refused.message(), "Thermal emergency protection active; fans held at maximum speed.");

    const HelperResponse restored = client().send(HelperRequest(HelperAction::setAuto), 5);
    EXPECT_TRUE(restored.ok());
    EXPECT_EQ(restored.emergencyActive(), false);
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));
}

// The one test on real time: the application stops sending heartbeats and,
// 20 s later, the daemon gives the fans back.
TEST_F(HelperProcessTest, WatchdogReleasesFansWhenHeartbeatsStop) {
    startAll();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(client().send(HelperRequest(HelperAction::setFan, 0, 3300.0), 5).ok());
    ASSERT_TRUE(forced(0));
    // The daemon took the request after `sent`: 15 s later its watchdog
    // must still hold off.
    std::this_thread::sleep_until(sent + std::chrono::seconds(15));
    EXPECT_TRUE(forced(0)) << "released before 20 s without a heartbeat";
    ASSERT_TRUE(eventually([&] { return !forced(0); }, std::chrono::seconds(40)));
    // The daemon's own count of the silence, which its tick makes more than 20 s.
    const std::string log = untimed(daemon_->process().stderrText());
    const std::string head = "[kelvane-helper] Watchdog timeout (";
    const std::size_t at = log.find(head);
    ASSERT_NE(at, std::string::npos) << log;
    std::size_t digits = 0;
    const long silence = std::stol(log.substr(at + head.size()), &digits);
    EXPECT_GE(silence, 20) << log;
    const std::string tail = "s) \u2014 restoring Auto fan control.\n";
    EXPECT_EQ(log.substr(at + head.size() + digits, tail.size()), tail) << log;
}

}  // namespace
}  // namespace kelvane::test
