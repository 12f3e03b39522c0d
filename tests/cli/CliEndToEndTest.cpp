// kelvane-cli as a process, against the virtual SMC device and kelvane-helper:
// every command and argument error, with and without the daemon.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "cli/CliFormat.hpp"
#include "cli/CliRunner.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "support/Daemon.hpp"
#include "support/Sockets.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

#ifndef KELVANE_CLI_PATH
#error "KELVANE_CLI_PATH must name the kelvane-cli program"
#endif

namespace kelvane::test {
namespace {

// Used as both the user and the group of the stranger process in AnotherUserIsNotServed.
constexpr uid_t kNobody = 65534;

// The program prints the library's help text; CliFormatTest pins its words.
const std::string kUsage = cliUsageText();
// The errno in this message is the one seen when no socket file exists. A socket file with no
// listener gives a different number, which FanCommandsWithoutTheDaemon checks on its own.
const std::string kNoDaemon = "Kelvane helper daemon is not running (errno=2).";
// Printed after "Failed: " each time the daemon refuses set during an emergency.
const std::string kEmergency = "Thermal emergency protection active; fans held at maximum speed.";

// Polls done every 50 ms until it holds or the limit passes, and returns false on time-out so
// callers can ASSERT on the result. done is checked before the deadline, so a condition that
// already holds returns at once.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// One command line and everything the user sees of it.
struct Expected {
    std::vector<std::string> args;
    std::string out;
    std::string err;
    // The exit code the process must end with. out and err are compared whole, so any extra line
    // makes the row fail.
    int status;
};

// Every test gets its own temporary root. Members are destroyed in reverse order, so the daemon
// goes first, then the device, then the directory.
class CliEndToEndTest : public ::testing::Test {
protected:
    // Replaces any device already running. mode-keys is the default profile; other tests ask for
    // forced-mask, fanless or ftst-unlock.
    void startDevice(const std::string& profile = "mode-keys") {
        device_ = std::make_unique<VirtualDevice>(dir_.path(), profile);
    }
    void startDaemon() { daemon_ = std::make_unique<Daemon>(dir_.path()); }

    // Runs the real program with KELVANE_ROOT set to the temporary root, so it finds this test's
    // device and daemon. The program path is put first as argv[0]. options is taken by value, so
    // the environment change stays local to this call.
    Process::Result cli(std::vector<std::string> args, ProcessOptions options = {}) {
        options.env["KELVANE_ROOT"] = dir_.path().string();
        args.insert(args.begin(), KELVANE_CLI_PATH);
        return Process::run(std::move(args), std::move(options), std::chrono::seconds(30));
    }

    // Runs each row in turn against the current device and daemon. A process with no exit status
    // ends the loop at that row, because ASSERT returns from this helper only. Wrong output just
    // marks the row failed, and the loop carries on.
    void expectRuns(const std::vector<Expected>& table, ProcessOptions options = {}) {
        for (const Expected& e : table) {
            std::string line = "kelvane-cli";
            for (const auto& a : e.args) line += " '" + a + "'";
            SCOPED_TRACE(line);
            const Process::Result r = cli(e.args, options);
            ASSERT_TRUE(r.status);
            EXPECT_TRUE(r.status->exitedWith(e.status)) << "code " << r.status->code << " signal " << r.status->signal;
            EXPECT_EQ(r.out, e.out);
            EXPECT_EQ(r.err, e.err);
        }
    }

    // Fixes a device key to a value through the device's control channel, and fails the test if
    // the device does not answer ok.
    void pin(const std::string& key, const std::string& value) {
        ASSERT_TRUE(device_->ctl({"pin", key, value}).value("ok", false)) << key;
    }
    // Reads fan state from the device itself, so these checks never pass through the tool under
    // test.
    nlohmann::json fan(int index) { return device_->ctl("status").at("fans").at(index); }
    bool forced(int index) { return fan(index).at("forced") == true; }
    HelperResponse ping() {
        // Talks to the daemon directly over its socket, bypassing the tool.
        return HelperIPCClient(Daemon::socketPathUnder(dir_.path()).string()).send(HelperRequest(HelperAction::ping), 5);
    }

    TempDir dir_;
    std::unique_ptr<VirtualDevice> device_;
    std::unique_ptr<Daemon> daemon_;
};

TEST_F(CliEndToEndTest, StatusWithAndWithoutTheDaemon) {
    startDevice();
    pin("F0Ac", "2345.6");
    pin("F0Tg", "2400");
    pin("F1Ac", "999.4");
    pin("F1Tg", "1300");
    // Actual and target are rounded to whole RPM and right-aligned: 2345.6 prints as 2346, and
    // 999.4 as " 999".
    const std::string fans =
        "Fans detected: 2\n"
        "  [0] Left Fan   actual=2346 RPM  target=2400 RPM  range=1200..6000  mode=auto (key=F0Md)\n"
        "  [1] Right Fan  actual= 999 RPM  target=1300 RPM  range=1300..6200  mode=auto (key=F1Md)\n";
    const std::string stopped = "Helper daemon: NOT INSTALLED / STOPPED\n" + fans;
    const std::string running = "Helper daemon: RUNNING\n" + fans;

    // Only the first line depends on the daemon. The fan lines are read from the device either
    // way.
    expectRuns({{{}, stopped, "", 0}, {{"status"}, stopped, "", 0}});
    startDaemon();
    expectRuns({{{}, running, "", 0}, {{"status", "--verbose"}, running, "", 0}});
    // Once the daemon stops, status goes back to the stopped line.
    daemon_->stop();
    expectRuns({{{"status"}, stopped, "", 0}});
}

TEST_F(CliEndToEndTest, StatusOnOtherMachines) {
    {
        startDevice("forced-mask");
        pin("FS! ", "2");  // fan 1 forced through the mask
        // Each value reads 1500.25 and prints as 1500. The mode column follows the mask bits, so
        // only fan 1 shows manual, and every line names the mask key.
        for (const char* key : {"F0Ac", "F0Tg", "F1Ac", "F1Tg", "F2Ac", "F2Tg"}) pin(key, "1500.25");
        expectRuns({{{"status"},
                     "Helper daemon: NOT INSTALLED / STOPPED\n"
                     "Fans detected: 3\n"
                     "  [0] Fan 1      actual=1500 RPM  target=1500 RPM  range=1000..5500  mode=auto (key=FS! )\n"
                     "  [1] Fan 2      actual=1500 RPM  target=1500 RPM  range=1000..5500  mode=manual (key=FS! )\n"
                     "  [2] Fan 3      actual=1500 RPM  target=1500 RPM  range=1100..6000  mode=auto (key=FS! )\n",
                     "", 0}});
        // The old device is dropped before the next profile starts in the same root.
        device_.reset();
    }
    startDevice("fanless");
    // A device with no fans is still a success, with a count of zero.
    expectRuns({{{"status"}, "Helper daemon: NOT INSTALLED / STOPPED\nFans detected: 0\n", "", 0}});
    device_.reset();

    // No AppleSMC at all: the daemon's state, and why there are no fans.
    const std::string noSMC = "Error: Unable to open AppleSMC IOKit service.\n";
    // With no device the daemon line still goes to standard output, then the error goes to
    // standard error with exit 1. This holds both with and without the word status.
    expectRuns({{{"status"}, "Helper daemon: NOT INSTALLED / STOPPED\n", noSMC, 1},
                {{}, "Helper daemon: NOT INSTALLED / STOPPED\n", noSMC, 1}});
}

TEST_F(CliEndToEndTest, SensorsPrintTheSummaries) {
    startDevice("ftst-unlock");
    const std::map<std::string, std::string> keys = {
        {"TC0P", "60"}, {"Tp01", "62"}, {"Tp05", "63"}, {"Tg05", "50"}, {"TG0P", "51"},
        {"TPCD", "55"}, {"Tm02", "45"}, {"TH0a", "40"}, {"TB0T", "30"}, {"TVD0", "35"},
        {"TW0P", "38"}, {"TA0P", "28"}, {"Ts0P", "29"},
    };
    for (const auto& [key, value] : keys) pin(key, value);
    // HID services 1-4: "PMU tdie1", "PMU tdev1", "NAND CH0 temp", "gas gauge battery".
    const std::map<std::string, std::string> hid = {{"1", "57"}, {"2", "61"}, {"3", "42"}, {"4", "31"}};
    for (const auto& [id, value] : hid) ASSERT_TRUE(device_->ctl({"hid-pin", id, value}).value("ok", false));

    // Each line averages its samples. Battery is (30+31)/2 = 30.5, from TB0T and HID service 4.
    // CPU Average is (60+62+63+61)/4 = 61.5, and CPU Peak is the highest of those four, 63.0.
    const std::string readings =
        "  CPU Peak              63.0\u00B0C  (4 samples)\n"
        "  CPU Average           61.5\u00B0C  (4 samples)\n"
        "  GPU Core              50.5\u00B0C  (2 samples)\n"
        "  SoC / PMU Die         56.0\u00B0C  (2 samples)\n"
        "  Unified Memory        45.0\u00B0C  (1 sample)\n"
        "  SSD / NAND            41.0\u00B0C  (2 samples)\n"
        "  Battery               30.5\u00B0C  (2 samples)\n"
        "  Power Supply          35.0\u00B0C  (1 sample)\n"
        "  Wi-Fi Module          38.0\u00B0C  (1 sample)\n"
        "  Chassis / Palm Rest   28.5\u00B0C  (2 samples)\n";
    // The word all prints the same list as no word at all.
    expectRuns({{{"sensors"}, readings, "", 0}, {{"sensors", "all"}, readings, "", 0}});

    // Nothing to read is said, and a failure.
    device_.reset();
    // With the device gone, the message goes to standard error and the exit status is 1.
    expectRuns({{{"sensors"}, "", std::string(kCliNoSensorsMessage) + "\n", 1}});
}

TEST_F(CliEndToEndTest, EveryCommandLineAgainstTheDaemon) {
    startDevice();
    startDaemon();
    // Indexes are range-checked by the daemon, not by the parser. -1, 2, 4294967296 and the 64-bit
    // minimum all reach the daemon and come back as "Failed:" on standard output with exit 1. The
    // message rounds speeds: 2500.5 shows as 2501 and 1800.49 as 1800.
    expectRuns({
        {{"ping"}, "Helper OK: true (pong)\n", "", 0},
        {{"ping", "twice"}, "Helper OK: true (pong)\n", "", 0},
        {{"set", "2500"}, "OK: all fans set toward 2500 RPM\n", "", 0},
        {{"set", "0"}, "OK: all fans set toward 0 RPM\n", "", 0},
        {{"set", "20000"}, "OK: all fans set toward 20000 RPM\n", "", 0},
        {{"set", "2.5e3"}, "OK: all fans set toward 2500 RPM\n", "", 0},
        {{"set", "1", "2500.5"}, "OK: fan 1 set toward 2501 RPM\n", "", 0},
        {{"set", "+0", "1800.49"}, "OK: fan 0 set toward 1800 RPM\n", "", 0},
        {{"set", "-1", "2000"}, "Failed: Fan index -1 out of range.\n", "", 1},
        {{"set", "2", "2000"}, "Failed: Fan index 2 out of range.\n", "", 1},
        {{"set", "4294967296", "2000"}, "Failed: Fan index 4294967296 out of range.\n", "", 1},
        {{"set", "-9223372036854775808", "2000"}, "Failed: Fan index -9223372036854775808 out of range.\n", "", 1},
        {{"auto"}, "OK: restored Automatic mode\n", "", 0},
        {{"auto", "please"}, "OK: restored Automatic mode\n", "", 0},
        // A bad argument: named, then the help text, exit 1, nothing sent
        // (CliCommandTest has every bad line).
        {{"set", "1", "-0.1"}, kUsage,
         "Error: \"-0.1\" is not a speed: a speed is a number of RPM from 0 to 20000.\n", 1},
        {{"set", "abc"}, kUsage, "Error: \"abc\" is not a speed: a speed is a number of RPM from 0 to 20000.\n", 1},
    });
    // The bad line changed nothing: the last request was `auto`.
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));
}

TEST_F(CliEndToEndTest, FanCommandsWithoutTheDaemon) {
    startDevice();
    // With no daemon, ping's error starts with "Helper unreachable:" and the other commands'
    // errors start with "Error:". All exit 1.
    const std::vector<Expected> down = {
        {{"ping"}, "", "Helper unreachable: " + kNoDaemon + "\n", 1},
        {{"set", "2500"}, "", "Error: " + kNoDaemon + "\n", 1},
        {{"set", "1", "2500"}, "", "Error: " + kNoDaemon + "\n", 1},
        {{"auto"}, "", "Error: " + kNoDaemon + "\n", 1},
    };
    expectRuns(down);

    // A socket file that nobody listens on any more refuses the connection.
    const std::string path = Daemon::socketPathUnder(dir_.path()).string();
    // Without a daemon the socket's folder may not exist yet, so it is made before binding.
    std::filesystem::create_directories(Daemon::socketPathUnder(dir_.path()).parent_path());
    sockaddr_un address{};
    // sun_path is a fixed-size array and must hold the path plus its terminating zero.
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // errno is saved before close, which could overwrite it.
    const int bindError = errno;
    ::close(fd);
    // Closing the bound socket leaves the file in place with nobody listening, so a connection is
    // refused instead of finding no file.
    ASSERT_EQ(bound, 0) << std::strerror(bindError);
    const std::string refused = "Kelvane helper daemon is not running (errno=111).";
    expectRuns({
        {{"ping"}, "", "Helper unreachable: " + refused + "\n", 1},
        {{"auto"}, "", "Error: " + refused + "\n", 1},
    });
    // status still runs. Only its first line is checked here: "Helper daemon: " is 15 characters,
    // the state is 23, and the newline makes 39.
    EXPECT_EQ(cli({"status"}).out.substr(0, 39), "Helper daemon: NOT INSTALLED / STOPPED\n");
}

// Clients that hold their connections fill the daemon's queue while it
// waits out each silent one: the daemon is there, busy, and the tool says
// so instead of calling it not running.
TEST_F(CliEndToEndTest, ADaemonWithAFullQueueIsCalledBusyNotStopped) {
    startDevice();
    startDaemon();
    // The returned descriptors stay open until the end of the test so the daemon's queue stays
    // full while the tool runs.
    const std::vector<int> held = fillConnectionQueue(Daemon::socketPathUnder(dir_.path()).string());
    ASSERT_FALSE(held.empty());
    // Reaching 64 held connections is taken as a queue that never filled.
    ASSERT_LT(held.size(), 64u) << "the queue never filled";

    // Whether the tool's connection gets into the queue before its time-out
    // or not, it is not served within it.
    const std::string busy = "Kelvane helper daemon is busy or not answering: ";
    for (const auto& [args, prefix] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"ping"}, "Helper unreachable: "}, {{"auto"}, "Error: "}}) {
        SCOPED_TRACE(args.front());
        const Process::Result r = cli(args);
        ASSERT_TRUE(r.status);
        EXPECT_TRUE(r.status->exitedWith(1));
        // rfind starting at position 0 checks that the error begins with the prefix followed by
        // the busy text.
        EXPECT_EQ(r.err.rfind(prefix + busy, 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("not running"), std::string::npos) << r.err;
    }
    // 15 characters of "Helper daemon: ", 20 of the state and the newline make 36.
    EXPECT_EQ(cli({"status"}).out.substr(0, 36), "Helper daemon: BUSY / NOT ANSWERING\n");
    // The held connections are closed here, before the fixture tears the daemon down.
    for (const int fd : held) ::close(fd);
}

TEST_F(CliEndToEndTest, SetThenAutoDrivesTheFans) {
    startDevice();
    startDaemon();
    // Actual speeds are pinned so that status shows them equal to the new targets.
    pin("F0Ac", "2500");
    pin("F1Ac", "3001");

    expectRuns({{{"set", "2500"}, "OK: all fans set toward 2500 RPM\n", "", 0},
                {{"set", "1", "3000.5"}, "OK: fan 1 set toward 3001 RPM\n", "", 0}});
    EXPECT_TRUE(forced(0));
    EXPECT_TRUE(forced(1));
    EXPECT_EQ(fan(0).at("target"), 2500.0);
    // The device holds 3001 for the 3000.5 asked for, the same rounding the message shows.
    EXPECT_EQ(fan(1).at("target"), 3001.0);
    expectRuns({{{"status"},
                 "Helper daemon: RUNNING\n"
                 "Fans detected: 2\n"
                 "  [0] Left Fan   actual=2500 RPM  target=2500 RPM  range=1200..6000  mode=manual (key=F0Md)\n"
                 "  [1] Right Fan  actual=3001 RPM  target=3001 RPM  range=1300..6200  mode=manual (key=F1Md)\n",
                 "", 0}});

    // The daemon holds each fan inside its own safe range.
    expectRuns({{{"set", "0"}, "OK: all fans set toward 0 RPM\n", "", 0}});
    // A speed of 0 is raised to each fan's own minimum, which is the lower end of the range status
    // printed: 1200 and 1300.
    EXPECT_EQ(fan(0).at("target"), 1200.0);
    EXPECT_EQ(fan(1).at("target"), 1300.0);
    expectRuns({{{"set", "20000"}, "OK: all fans set toward 20000 RPM\n", "", 0}});
    // 20000 is lowered to each fan's maximum, the upper end of the printed range: 6000 and 6200.
    EXPECT_EQ(fan(0).at("target"), 6000.0);
    EXPECT_EQ(fan(1).at("target"), 6200.0);

    expectRuns({{{"auto"}, "OK: restored Automatic mode\n", "", 0}});
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));
    // Once auto is restored, status shows both fans under their mode keys as auto again.
    const Process::Result status = cli({"status"});
    EXPECT_NE(status.out.find("mode=auto (key=F0Md)\n"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("mode=auto (key=F1Md)\n"), std::string::npos) << status.out;
}

TEST_F(CliEndToEndTest, SetIsRefusedDuringAThermalEmergencyAndAutoEndsIt) {
    startDevice();
    startDaemon();
    // A core temperature pinned at 99 makes the daemon enter its emergency. The wait allows up to
    // 60 s for that.
    pin("TC0C", "99");
    // Two hot ticks, 2 s apart.
    ASSERT_TRUE(eventually([&] { return ping().emergencyActive() == true; }, std::chrono::seconds(60)));
    expectRuns({
        {{"set", "2500"}, "Failed: " + kEmergency + "\n", "", 1},
        {{"set", "0", "2000"}, "Failed: " + kEmergency + "\n", "", 1},
        // ping and status still answer.
        {{"ping"}, "Helper OK: true (pong)\n", "", 0},
    });
    // During the emergency each fan's target stays at its maximum; the refused set calls changed
    // nothing.
    EXPECT_EQ(fan(0).at("target"), fan(0).at("max"));
    EXPECT_EQ(fan(1).at("target"), fan(1).at("max"));

    // The key is unpinned first, and then auto is what ends the emergency, as the next ping shows.
    ASSERT_TRUE(device_->ctl(std::vector<std::string>{"unpin", "TC0C"}).value("ok", false));
    expectRuns({{{"auto"}, "OK: restored Automatic mode\n", "", 0}});
    EXPECT_EQ(ping().emergencyActive(), false);
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));
}

// Neither root nor the user at the console: the daemon closes the connection
// unanswered, and the fans stay as they are.
TEST_F(CliEndToEndTest, AnotherUserIsNotServed) {
    // Running the tool as another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    // The root and the daemon's folders are opened to others so the stranger can reach the socket
    // at all. Any refusal then comes from the daemon, not from file permissions.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    startDevice();
    startDaemon();
    for (const char* folder : {"run", "var", "var/run"}) {
        std::filesystem::permissions(dir_.path() / folder, std::filesystem::perms(0755));
    }
    ProcessOptions stranger;
    stranger.uid = kNobody;
    stranger.gid = kNobody;

    // The daemon may close before or after the request is written; either
    // way the user learns that it runs and refuses them, and why.
    const std::string why = std::string(kCliRefusedMessage) + "\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"set", "2500"}, "Error: "},
        {{"set", "1", "2500"}, "Error: "},
        {{"auto"}, "Error: "},
        {{"ping"}, "Helper unreachable: "},
    };
    for (const auto& [args, prefix] : refused) {
        SCOPED_TRACE(args.front());
        const Process::Result r = cli(args, stranger);
        ASSERT_TRUE(r.status);
        EXPECT_TRUE(r.status->exitedWith(1));
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err == prefix + "Failed to read reply from helper daemon.\n" + why ||
                    r.err == prefix + "Failed to send command to helper daemon.\n" + why)
            << r.err;
    }
    // status still exits 0 for the stranger: the fans are read from the device, and the daemon
    // line reports the refusal.
    const Process::Result status = cli({"status"}, stranger);
    ASSERT_TRUE(status.status);
    EXPECT_TRUE(status.status->exitedWith(0)) << status.err;
    EXPECT_EQ(status.out.substr(0, status.out.find("  [0]")),
              "Helper daemon: " + std::string(kCliRefusedStatus) + "\nFans detected: 2\n");
    // Nothing the stranger sent reached the fans.
    EXPECT_FALSE(forced(0));
    EXPECT_FALSE(forced(1));

    // Root is served as always.
    expectRuns({{{"ping"}, "Helper OK: true (pong)\n", "", 0}});
}

}  // namespace
}  // namespace kelvane::test
