// kelvane-cli when a fan will not return to automatic and when the device
// stops answering: the user is told, and the exit status says so.
#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include "cli/CliRunner.hpp"
#include "support/Daemon.hpp"
#include "support/Eventually.hpp"
#include "support/LogLines.hpp"
#include "support/Stall.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

#ifndef KELVANE_CLI_PATH
#error "KELVANE_CLI_PATH must name the kelvane-cli program"
#endif

namespace kelvane::test {
namespace {

class CliFaultsTest : public ::testing::Test {
protected:
    Process::Result cli(std::vector<std::string> args) {
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = dir_.path().string();
        args.insert(args.begin(), KELVANE_CLI_PATH);
        return Process::run(std::move(args), std::move(options), std::chrono::seconds(30));
    }
    bool forced(int index) { return device_->ctl("status").at("fans").at(index).at("mode") == 1; }

    TempDir dir_;
    std::unique_ptr<VirtualDevice> device_ = std::make_unique<VirtualDevice>(dir_.path());
};

TEST_F(CliFaultsTest, AutoReportsAFanThatStaysForced) {
    Daemon daemon(dir_.path());
    ASSERT_EQ(cli({"set", "3000"}).out, "OK: all fans set toward 3000 RPM\n");
    ASSERT_TRUE(device_->ctl("fail F0Md write 0x85").value("ok", false));

    const Process::Result refused = cli({"auto"});
    ASSERT_TRUE(refused.status);
    EXPECT_TRUE(refused.status->exitedWith(1));
    EXPECT_EQ(refused.out,
              "Failed: Automatic fan control not restored for fan 0: Failed to write SMC key 'F0Md' (rc=-2, "
              "smc=0x85).\n");
    EXPECT_EQ(refused.err, "");
    EXPECT_TRUE(forced(0));
    EXPECT_FALSE(forced(1));

    ASSERT_TRUE(device_->ctl("unfail all").value("ok", false));
    const Process::Result restored = cli({"auto"});
    ASSERT_TRUE(restored.status);
    EXPECT_TRUE(restored.status->exitedWith(0));
    EXPECT_EQ(restored.out, "OK: restored Automatic mode\n");
    EXPECT_FALSE(forced(0));
}

// A fan whose mode key fails waits out the thermal unlock in the daemon. The
// message names the fan that failed, with the key's own refusal (it does not
// read as locked by the system), and says what fan 0, set before it,
// shows afterwards: its new target where the mode keys need no unlock, and
// the system's control where the unlock timed out and was lowered, handing
// every fan back. The daemon's log says it once however often it is asked.
TEST_F(CliFaultsTest, SetNamesTheFanThatFailedAndWhatTheOtherShows) {
    const struct {
        const char* profile;
        const char* fault;
        std::string failure;
        std::string shown;
        bool fan0Forced;
    } cases[] = {
        {"mode-keys", "fail F1Md all 0x85", "Could not set fan 1: Failed to write SMC key 'F1Md' (rc=-2, smc=0x85).",
         " Fan 0 took the new target.", true},
        {"ftst-unlock", "fail F1md all 134", "Could not set fan 1: Failed to write SMC key 'F1md' (rc=-2, smc=0x86).",
         " No fan took the new target; every fan is under the system's control.", false},
    };
    for (const auto& c : cases) {
        const std::string& failure = c.failure;
        SCOPED_TRACE(c.profile);
        device_.reset();
        device_ = std::make_unique<VirtualDevice>(dir_.path(), c.profile);
        Daemon daemon(dir_.path());
        ASSERT_TRUE(device_->ctl(c.fault).value("ok", false));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Process::Result r = cli({"set", "2400"});
            ASSERT_TRUE(r.status);
            EXPECT_TRUE(r.status->exitedWith(1));
            EXPECT_EQ(r.out, "Failed: " + failure + c.shown + "\n");
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(forced(0), c.fan0Forced);
        if (c.fan0Forced) {
            EXPECT_EQ(device_->ctl("status").at("fans").at(0).at("target"), 2400);
        }
        EXPECT_FALSE(forced(1));
        const std::string log = untimed(daemon.process().stderrText());
        const std::string line = "[kelvane-helper] " + failure + "\n";
        ASSERT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
    }
}

TEST_F(CliFaultsTest, SetFailsAndForcesNothingWhileTheMaskCannotBeRead) {
    device_.reset();
    device_ = std::make_unique<VirtualDevice>(dir_.path(), "forced-mask");
    Daemon daemon(dir_.path());
    ASSERT_TRUE(device_->ctl({"fail", "FS! ", "read", "133"}).value("ok", false));
    ASSERT_TRUE(device_->ctl("log-clear").value("ok", false));  // the daemon's start-up release

    const Process::Result refused = cli({"set", "3000"});
    ASSERT_TRUE(refused.status);
    EXPECT_TRUE(refused.status->exitedWith(1));
    // Fan 0, the first, failed: no fan took the speed.
    EXPECT_EQ(refused.out, "Failed: Could not set fan 0: Failed to read SMC key 'FS! ' (rc=-2, smc=0x85).\n");
    EXPECT_EQ(device_->ctl("status").at("mask"), 0);
    EXPECT_TRUE(device_->ctl("log command=6").at("entries").empty());

    ASSERT_TRUE(device_->ctl("unfail all").value("ok", false));
    EXPECT_EQ(cli({"set", "3000"}).out, "OK: all fans set toward 3000 RPM\n");
    EXPECT_EQ(device_->ctl("status").at("mask"), 7);
}

// A daemon that stops while requests wait on it (a fan it cannot hand back
// holds its stop for a second) closes their connections unanswered, taken
// or still queued: that is a daemon stopping or gone, never one refusing
// this user, who is root.
TEST_F(CliFaultsTest, ADaemonThatStopsWhileRequestsWaitIsNotCalledRefusing) {
    Daemon daemon(dir_.path());
    ASSERT_EQ(cli({"set", "2400"}).out, "OK: all fans set toward 2400 RPM\n");
    ASSERT_TRUE(device_->ctl("fail F1Md write 134").value("ok", false));
    daemon.process().signal(SIGTERM);
    ASSERT_TRUE(eventually(
        [&] { return untimed(daemon.process().stderrText()).find("Caught signal 15") != std::string::npos; },
        std::chrono::seconds(30)));

    ProcessOptions options;
    options.env["KELVANE_ROOT"] = dir_.path().string();
    const std::vector<std::vector<std::string>> lines = {{"status"}, {"set", "2400"}, {"ping"}};
    std::vector<std::unique_ptr<Process>> runs;
    for (std::vector<std::string> args : lines) {
        args.insert(args.begin(), KELVANE_CLI_PATH);
        runs.push_back(std::make_unique<Process>(std::move(args), options));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(lines[i].front());
        ASSERT_TRUE(runs[i]->wait(std::chrono::seconds(30)));
        const std::string out = runs[i]->stdoutText();
        const std::string err = runs[i]->stderrText();
        EXPECT_EQ((out + err).find("REFUSES"), std::string::npos) << out;
        EXPECT_EQ(err.find(kCliRefusedMessage), std::string::npos) << err;
        if (lines[i].front() == "status") {
            const std::string daemonLine = out.substr(0, out.find('\n'));
            EXPECT_TRUE(daemonLine == "Helper daemon: NOT INSTALLED / STOPPED" ||
                        daemonLine == "Helper daemon: BUSY / NOT ANSWERING")
                << daemonLine;
        }
    }
}

TEST_F(CliFaultsTest, StatusReportsADeviceThatStopsAnsweringWhileItReads) {
    ASSERT_TRUE(stall(device_->process().pid()));
    const Process::Result stalled = cli({"status"});
    resume(device_->process().pid());
    ASSERT_TRUE(stalled.status);
    EXPECT_TRUE(stalled.status->exitedWith(1));
    EXPECT_EQ(stalled.out, "Helper daemon: NOT INSTALLED / STOPPED\n");
    EXPECT_EQ(stalled.err, "Error: Unable to open AppleSMC IOKit service.\n");

    const Process::Result answered = cli({"status"});
    ASSERT_TRUE(answered.status);
    EXPECT_TRUE(answered.status->exitedWith(0));
    EXPECT_NE(answered.out.find("Fans detected: 2\n"), std::string::npos);
}

}  // namespace
}  // namespace kelvane::test
