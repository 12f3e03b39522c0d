/*
 * Runs runCli end to end against FakeMachine, whose CliServices callbacks read fans, read sensors
 * and send one request to the daemon, and whose flag says whether the system root is set. Each run
 * gets a fresh machine and output streams; the machine records every request with its time-out and
 * counts fan and sensor reads, so tests can check what each command touched. The status tests
 * expect one ping with a 2-second time-out and a state word; daemon commands expect exactly one
 * request with an 8-second time-out and no hardware reads. The root tests expect kCliRootHint to
 * follow an error only where the case marks it and the root is unset.
 */
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "cli/CliFormat.hpp"
#include "cli/CliRunner.hpp"
#include "protocol/HelperClientError.hpp"
#include "smc/SMCError.hpp"

namespace kelvane {
namespace {

// Unlike the CliFormatTest helper, the range is fixed at 1200..6000 and the mode key comes from
// the index: id 1 gives "F1Md", as kStatusFans expects.
FanSnapshot fan(int id, std::string name, double actual, double target, FanMode mode) {
    FanSnapshot f;
    f.id = id;
    f.name = std::move(name);
    f.actualRPM = actual;
    f.targetRPM = target;
    f.minRPM = 1200;
    f.maxRPM = 6000;
    f.mode = mode;
    f.modeKey = "F" + std::to_string(id) + "Md";
    return f;
}

// What the stand-in daemon does with the one request it gets.
using Reply = std::variant<HelperResponse, HelperClientError>;

// A machine with two fans and two readings, and a daemon that answers `reply`
// and records what it was sent.
struct FakeMachine {
    // Speeds sit near rounding edges: 1800.4 prints as 1800 and 2499.5 as 2500 in kStatusFans.
    std::vector<FanSnapshot> fans = {fan(0, "Left Fan", 1800.4, 1800, FanMode::auto_),
                                     fan(1, "Right Fan", 2499.5, 2500, FanMode::manual)};
    // 71.26 prints as 71.3 in the sensors test; the battery's two samples take the plural.
    std::vector<TemperatureReading> readings = {{"cpu_peak", "CPU Peak", SensorCategory::cpu, 71.26, 5},
                                                {"battery_temp", "Battery", SensorCategory::battery, 30.0, 2}};
    // When false, readFans throws SMCError::openFailed after counting the read.
    bool smcOpens = true;
    bool rootIsSet = true;
    // A successful ping by default, so tests that leave it alone see "RUNNING".
    Reply reply = HelperResponse(true, "pong");

    // Every request handed to send with the time-out passed along, in order; the tests expect at
    // most one per run.
    std::vector<std::pair<HelperRequest, int>> sent;
    int fanReads = 0;
    int sensorReads = 0;

    // The lambdas capture this, so the machine must outlive the returned services; run uses them
    // only inside runCli. A reply holding a HelperClientError is thrown from send, otherwise the
    // response is returned.
    CliServices services() {
        CliServices s;
        s.readFans = [this] {
            ++fanReads;
            // The read is counted before the throw, so fanReads counts attempts, not successes.
            if (!smcOpens) throw SMCError::openFailed();
            return fans;
        };
        s.readSensors = [this] {
            ++sensorReads;
            return readings;
        };
        s.send = [this](const HelperRequest& request, int timeout) {
            sent.emplace_back(request, timeout);
            if (const auto* error = std::get_if<HelperClientError>(&reply)) throw *error;
            return std::get<HelperResponse>(reply);
        };
        // Copied when the services are built, so tests set rootIsSet on the machine before calling
        // run.
        s.systemRootIsSet = rootIsSet;
        return s;
    }
};

using Presence = HelperClientError::DaemonPresence;

struct CliRun {
    // -1 marks a run whose status was never filled in.
    int status = -1;
    std::string out;
    std::string err;
};

// Services are rebuilt on each call but the counters live on the machine, so runs on the same
// machine add up; the sensors test relies on this.
CliRun run(FakeMachine& machine, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliRun r;
    r.status = runCli(args, machine.services(), out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// The two fans as status prints them, after the daemon line and a count.
const std::string kStatusFans =
    "Fans detected: 2\n"
    "  [0] Left Fan   actual=1800 RPM  target=1800 RPM  range=1200..6000  mode=auto (key=F0Md)\n"
    "  [1] Right Fan  actual=2500 RPM  target=2500 RPM  range=1200..6000  mode=manual (key=F1Md)\n";

// An empty argument list and "status now" both run status, the extra word ignored. Whatever the
// daemon does, status exits 0 with nothing on stderr; a ping reply with false reads as stopped,
// not running.
TEST(CliRunnerTest, StatusReadsFansAndPingsBriefly) {
    const std::vector<std::pair<std::string, Reply>> daemons = {
        {"RUNNING", HelperResponse(true, "pong")},
        {"NOT INSTALLED / STOPPED", HelperResponse(false, "Protocol version mismatch.")},
        {"NOT INSTALLED / STOPPED", HelperClientError::connectFailed(2)},
        // There but not answering in time: not stopped.
        {"BUSY / NOT ANSWERING", HelperClientError::connectTimedOut(11, 2)},
        {"BUSY / NOT ANSWERING", HelperClientError::replyTimedOut(2)},
        // There, and closing this user's connection unanswered.
        {kCliRefusedStatus, HelperClientError::readFailed(Presence::refused)},
        {kCliRefusedStatus, HelperClientError::writeFailed(Presence::refused)},
        // Closing it unanswered as it stops: gone since, or still there.
        {"NOT INSTALLED / STOPPED", HelperClientError::readFailed(Presence::absent)},
        {"BUSY / NOT ANSWERING", HelperClientError::readFailed(Presence::busy)},
    };
    for (const auto& [state, reply] : daemons) {
        SCOPED_TRACE(state);
        // A fresh machine for each argument list, so sent holds only that run's request.
        for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"status", "now"}}) {
            FakeMachine machine;
            machine.reply = reply;
            const CliRun r = run(machine, args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "Helper daemon: " + state + "\n" + kStatusFans);
            EXPECT_EQ(r.err, "");
            // Stops the row before sent[0] is read if nothing was sent.
            ASSERT_EQ(machine.sent.size(), 1u);
            EXPECT_EQ(machine.sent[0].first, HelperRequest(HelperAction::ping));
            EXPECT_EQ(machine.sent[0].second, 2);
        }
    }
}

// Without AppleSMC the fans cannot be listed: the daemon's state is still
// told, then why the fans are missing, and the status is a failure.
TEST(CliRunnerTest, StatusWithoutSMCTellsTheDaemonsStateAndWhy) {
    const std::vector<std::pair<std::string, Reply>> daemons = {
        {"RUNNING", HelperResponse(true, "pong")},
        {"NOT INSTALLED / STOPPED", HelperClientError::connectFailed(2)},
        {"BUSY / NOT ANSWERING", HelperClientError::replyTimedOut(2)},
        {kCliRefusedStatus, HelperClientError::readFailed(Presence::refused)},
    };
    for (const auto& [state, reply] : daemons) {
        SCOPED_TRACE(state);
        FakeMachine machine;
        machine.smcOpens = false;
        machine.reply = reply;
        const CliRun r = run(machine, {"status"});
        // Missing fans make the run fail, yet the daemon line still comes first on stdout and the
        // SMC error goes to stderr.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "Helper daemon: " + state + "\n");
        EXPECT_EQ(r.err, "Error: Unable to open AppleSMC IOKit service.\n");
        ASSERT_EQ(machine.sent.size(), 1u);
        EXPECT_EQ(machine.sent[0].first, HelperRequest(HelperAction::ping));
    }
}

// No fans is not an error: the count 0 is printed and the run succeeds.
TEST(CliRunnerTest, StatusOnAFanlessMachine) {
    FakeMachine machine;
    machine.fans.clear();
    const CliRun r = run(machine, {"status"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Helper daemon: RUNNING\nFans detected: 0\n");
}

TEST(CliRunnerTest, SensorsPrintEveryReadingAndNeverTheDaemon) {
    FakeMachine machine;
    // "-v" is accepted and changes nothing in the output.
    CliRun r = run(machine, {"sensors", "-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "  CPU Peak              71.3\u00B0C  (5 samples)\n"
              "  Battery               30.0\u00B0C  (2 samples)\n");
    EXPECT_EQ(r.err, "");

    // Nothing readable is said, and a failure.
    machine.readings.clear();
    r = run(machine, {"sensors"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(kCliNoSensorsMessage) + "\n");
    EXPECT_TRUE(machine.sent.empty());
    EXPECT_EQ(machine.fanReads, 0);
}

// Where KELVANE_ROOT is unset, every failure to reach the device or the
// daemon ends with the hint that it may need setting; a daemon that answers
// badly, or a status whose daemon alone is down, does not.
TEST(CliRunnerTest, UnreachableWithoutARootHintsAtSettingIt) {
    // hint says whether kCliRootHint may follow err; it is expected only when the root is also
    // unset.
    struct Case {
        std::vector<std::string> args;
        bool smcOpens;
        bool readings;
        Reply reply;
        int status;
        std::string err;  // before the hint, when one follows
        bool hint;
    };
    // connectFailed carries the errno, printed as "errno=2" in the messages below.
    const Reply down = HelperClientError::connectFailed(2);
    const std::vector<Case> cases = {
        {{"status"}, false, true, HelperResponse(true), 1, "Error: Unable to open AppleSMC IOKit service.\n", true},
        {{"status"}, true, true, down, 0, "", false},
        {{"sensors"}, true, false, down, 1, std::string(kCliNoSensorsMessage) + "\n", true},
        {{"ping"}, true, true, down, 1, "Helper unreachable: Kelvane helper daemon is not running (errno=2).\n", true},
        {{"ping"}, true, true, HelperClientError::readFailed(Presence::refused), 1,
         "Helper unreachable: Failed to read reply from helper daemon.\n" + std::string(kCliRefusedMessage) + "\n",
         false},
        // Found, and gone before it answered: it was looked for at the right place.
        {{"set", "2000"}, true, true, HelperClientError::readFailed(Presence::absent), 1,
         "Error: Failed to read reply from helper daemon.\n", false},
        {{"set", "2000"}, true, true, down, 1, "Error: Kelvane helper daemon is not running (errno=2).\n", true},
        {{"auto"}, true, true, HelperClientError::connectFailed(111), 1,
         "Error: Kelvane helper daemon is not running (errno=111).\n", true},
        {{"auto"}, true, true, HelperClientError::writeFailed(Presence::refused), 1,
         "Error: Failed to send command to helper daemon.\n" + std::string(kCliRefusedMessage) + "\n", false},
        {{"ping"}, true, true, HelperClientError::connectTimedOut(11, 8), 1,
         "Helper unreachable: Kelvane helper daemon is busy or not answering: it did not take the connection within "
         "8 s (errno=11). Nothing was sent; it may serve a request tried again later.\n",
         false},
        {{"set", "2000"}, true, true, HelperClientError::replyTimedOut(8), 1,
         "Error: Kelvane helper daemon is busy or not answering: no reply within 8 s. The request was sent and may "
         "still be carried out later.\n",
         false},
    };
    for (const Case& c : cases) {
        // Each case runs with and without a root; stderr must match exactly, with the hint as an
        // extra line only in the unset case.
        for (const bool rootIsSet : {false, true}) {
            SCOPED_TRACE(c.args.front() + (rootIsSet ? " with a root" : " without a root"));
            FakeMachine machine;
            machine.smcOpens = c.smcOpens;
            if (!c.readings) machine.readings.clear();
            machine.reply = c.reply;
            machine.rootIsSet = rootIsSet;
            const CliRun r = run(machine, c.args);
            EXPECT_EQ(r.status, c.status);
            const bool hinted = c.hint && !rootIsSet;
            EXPECT_EQ(r.err, c.err + (hinted ? std::string(kCliRootHint) + "\n" : std::string()));
        }
    }
}

// One row: a command line, what the daemon answers, what must be sent, and
// what the user sees.
struct RequestCase {
    // One command line with the daemon's reply, the request it must produce, and the exact status
    // and output expected.
    std::vector<std::string> args;
    Reply reply;
    std::optional<HelperRequest> request;  // with the 8-second time-out
    int status;
    std::string out;
    std::string err;
};

// Each row checks status, stdout and stderr exactly, that no fan or sensor is read, and that
// either one request with an 8-second time-out or none was sent.
TEST(CliRunnerTest, DaemonCommands) {
    // A success with no message.
    const HelperResponse ok(true);
    // Help output is taken from cliUsageText, so these rows follow any change to the usage text.
    const std::string usage = cliUsageText();
    // A refusal answered by the daemon prints "Failed:" with its message on stdout and exits 1,
    // while a client error goes to stderr as "Error:" ("Helper unreachable:" for ping). The sent
    // speed is kept as typed while the printed one is rounded: 2.5 sends 2.5 and prints 3, 19999.5
    // prints 20000. "+01" parses as index 1, and index -1 is sent for the daemon to refuse.
    const std::vector<RequestCase> cases = {
        // ping: any answer is success.
        {{"ping"}, HelperResponse(true, "pong"), HelperRequest(HelperAction::ping), 0, "Helper OK: true (pong)\n", ""},
        {{"ping", "again"}, HelperResponse(false), HelperRequest(HelperAction::ping), 0, "Helper OK: false ()\n", ""},
        // The daemon's words as one line that does not act on the terminal.
        {{"ping"}, HelperResponse(true, "pong\x1b]0;title\x07\r\nnext \xe2\x80\xae" "reversed"),
         HelperRequest(HelperAction::ping), 0, "Helper OK: true (pong]0;title  next reversed)\n", ""},
        {{"ping"}, HelperClientError::connectFailed(2), HelperRequest(HelperAction::ping), 1, "",
         "Helper unreachable: Kelvane helper daemon is not running (errno=2).\n"},
        {{"ping"}, HelperClientError::invalidResponse(), HelperRequest(HelperAction::ping), 1, "",
         "Helper unreachable: Invalid JSON reply from helper daemon.\n"},
        // set <rpm>: one speed for all fans, printed as typed and rounded.
        {{"set", "2500"}, ok, HelperRequest(HelperAction::setAllFans, std::nullopt, 2500.0), 0,
         "OK: all fans set toward 2500 RPM\n", ""},
        {{"set", "0"}, ok, HelperRequest(HelperAction::setAllFans, std::nullopt, 0.0), 0,
         "OK: all fans set toward 0 RPM\n", ""},
        {{"set", "2.5"}, ok, HelperRequest(HelperAction::setAllFans, std::nullopt, 2.5), 0,
         "OK: all fans set toward 3 RPM\n", ""},
        {{"set", "19999.5"}, ok, HelperRequest(HelperAction::setAllFans, std::nullopt, 19999.5), 0,
         "OK: all fans set toward 20000 RPM\n", ""},
        // set <idx> <rpm>: the speed travels unrounded.
        {{"set", "1", "2500.5"}, ok, HelperRequest(HelperAction::setFan, 1, 2500.5), 0,
         "OK: fan 1 set toward 2501 RPM\n", ""},
        {{"set", "+01", "2499.4"}, ok, HelperRequest(HelperAction::setFan, 1, 2499.4), 0,
         "OK: fan 1 set toward 2499 RPM\n", ""},
        {{"set", "-1", "2000"}, HelperResponse(false, "Fan index -1 out of range."),
         HelperRequest(HelperAction::setFan, -1, 2000.0), 1, "Failed: Fan index -1 out of range.\n", ""},
        {{"set", "2000"}, HelperResponse(false), HelperRequest(HelperAction::setAllFans, std::nullopt, 2000.0), 1,
         "Failed: \n", ""},
        {{"set", "2000"}, HelperResponse(false, "Refused\x1b[2J: \xc2\x9b" "31m\tred"),
         HelperRequest(HelperAction::setAllFans, std::nullopt, 2000.0), 1, "Failed: Refused[2J: 31m red\n", ""},
        {{"set", "2000"}, HelperClientError::connectFailed(111),
         HelperRequest(HelperAction::setAllFans, std::nullopt, 2000.0), 1, "",
         "Error: Kelvane helper daemon is not running (errno=111).\n"},
        {{"set", "0", "2000"}, HelperClientError::writeFailed(Presence::refused),
         HelperRequest(HelperAction::setFan, 0, 2000.0), 1, "",
         "Error: Failed to send command to helper daemon.\n" + std::string(kCliRefusedMessage) + "\n"},
        // Closed unanswered by a daemon that is stopping: no refusal.
        {{"set", "2000"}, HelperClientError::readFailed(Presence::busy),
         HelperRequest(HelperAction::setAllFans, std::nullopt, 2000.0), 1, "",
         "Error: Failed to read reply from helper daemon.\n"},
        // auto
        {{"auto"}, HelperResponse(true, "Restored automatic fan control."), HelperRequest(HelperAction::setAuto), 0,
         "OK: restored Automatic mode\n", ""},
        {{"auto"}, HelperResponse(false, "Protocol version mismatch."), HelperRequest(HelperAction::setAuto), 1,
         "Failed: Protocol version mismatch.\n", ""},
        {{"auto"}, HelperClientError::readFailed(Presence::refused), HelperRequest(HelperAction::setAuto), 1, "",
         "Error: Failed to read reply from helper daemon.\n" + std::string(kCliRefusedMessage) + "\n"},
        // The help text with the parser's exit status, after the argument
        // refused, and nothing sent (CliCommandTest has every bad line).
        {{"set", "-5"}, ok, std::nullopt, 1, usage,
         "Error: \"-5\" is not a speed: a speed is a number of RPM from 0 to 20000.\n"},
        {{"set", "x", "2000"}, ok, std::nullopt, 1, usage,
         "Error: \"x\" is not a fan index: an index is a whole number.\n"},
        {{"help"}, ok, std::nullopt, 0, usage, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        // Each argument gets a leading space, so the trace shows the command line as typed.
        for (const auto& a : c.args) line += " " + a;
        SCOPED_TRACE(line);
        FakeMachine machine;
        machine.reply = c.reply;
        const CliRun r = run(machine, c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        // Daemon commands never touch the hardware readers.
        EXPECT_EQ(machine.fanReads + machine.sensorReads, 0);
        // An empty request marks a line the parser rejected, or help: nothing may be sent.
        if (c.request) {
            ASSERT_EQ(machine.sent.size(), 1u);
            EXPECT_EQ(machine.sent[0].first, *c.request);
            EXPECT_EQ(machine.sent[0].second, 8);
        } else {
            EXPECT_TRUE(machine.sent.empty());
        }
    }
}

}  // namespace
}  // namespace kelvane
