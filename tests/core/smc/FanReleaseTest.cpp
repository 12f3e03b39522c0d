// Returning fans to automatic as the SMC shows it afterwards, and a client
// that outlives its device: stopped, stalled and started again.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.hpp"
#include "smc/SMCClient.hpp"
#include "support/Stall.hpp"

namespace kelvane::test {
namespace {

using Kind = SMCError::Kind;

// A clock that moves only when told, so the reconnect interval costs no time.
struct StepClock {
    std::chrono::steady_clock::time_point now{};
    SMCClockHooks hooks() {
        return {[this] { return now; }, [this](std::chrono::steady_clock::duration d) { now += d; }};
    }
    void pass(std::chrono::steady_clock::duration d) { now += d; }
};

// A stuck fan as the test expects it: index, the error text (empty: none),
// and whether it is only unreadable.
struct Stuck {
    int index;
    std::string cause;
    bool unreadable = false;
    bool operator==(const Stuck&) const = default;
};

void PrintTo(const Stuck& s, std::ostream* os) {
    *os << "fan " << s.index << " (" << s.cause << ')' << (s.unreadable ? " unreadable" : "");
}

std::vector<Stuck> stuckOf(const FanRelease& outcome) {
    std::vector<Stuck> list;
    for (const auto& fan : outcome.stuck)
        list.push_back({fan.index, fan.cause ? fan.cause->errorDescription() : "", fan.unreadable});
    return list;
}

class FanReleaseTest : public DeviceFixture {};

TEST_F(FanReleaseTest, FansThatDoNotReadAsReturnedAreReportedWithTheirError) {
    const struct {
        const char* name;
        const char* profile;
        std::vector<int> forced;     // fans forced before the faults
        std::vector<std::string> faults;
        std::vector<Stuck> stuck;
    } cases[] = {
        {"a refused mode write", "mode-keys", {0, 1}, {"fail F0Md write 0x85"},
         {{0, "Failed to write SMC key 'F0Md' (rc=-2, smc=0x85)."}}},
        {"a write taken but the mode still manual", "mode-keys", {0}, {"pin F0Md 1"}, {{0, ""}}},
        {"legacy forcing counts as forced", "mode-keys", {}, {"pin F1Md 2"}, {{1, ""}}},
        // Not known to be forced: said to be unreadable, with why.
        {"a refused write, the mode unreadable", "mode-keys", {0}, {"fail F0Md all 0x85"},
         {{0, "Failed to read SMC key 'F0Md' (rc=-2, smc=0x85).", true}}},
        {"a fan never forced, its mode key failing", "mode-keys", {0}, {"fail F1Md all 0x86"},
         {{1, "Failed to read SMC key 'F1Md' (rc=-2, smc=0x86).", true}}},
        {"a refused mask write", "forced-mask", {0, 2}, {"fail FS! write 0x85"},
         {{0, "Failed to write SMC key 'FS! ' (rc=-2, smc=0x85)."},
          {2, "Failed to write SMC key 'FS! ' (rc=-2, smc=0x85)."}}},
        // Writes refused on fans that were never forced: they are automatic.
        {"a locked machine that was never forced", "locked-no-ftst", {}, {}, {}},
        {"a refused write on a fan in automatic", "mode-keys", {1}, {"fail F0Md write 0x85"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device_.reset();
        start(c.profile);
        SMCClient client;
        for (int fan : c.forced) client.setFanTarget(fan, 3000, false);
        for (const auto& fault : c.faults) ctl(fault);

        const FanRelease outcome = client.setAllFansAuto();
        EXPECT_EQ(stuckOf(outcome), c.stuck);
        EXPECT_FALSE(outcome.blocked);
        EXPECT_EQ(outcome.complete(), c.stuck.empty());

        // Once the fault is gone the same call brings every fan back.
        ctl("unfail all");
        ctl("unpin all");
        const FanRelease again = client.setAllFansAuto();
        EXPECT_TRUE(again.complete()) << stuckOf(again).size();
        for (const FanSnapshot& fan : client.readFans()) EXPECT_FALSE(isManual(fan.mode)) << fan.id;
    }
}

TEST_F(FanReleaseTest, AnUncountableMachineIsNotReportedAsReleased) {
    start("mode-keys");
    SMCClient client;
    client.setFanTarget(0, 3000, false);
    ctl("fail FNum read 0x85");
    const FanRelease outcome = client.setAllFansAuto();
    ASSERT_TRUE(outcome.blocked);
    EXPECT_EQ(outcome.blocked->errorDescription(), "Failed to read SMC key 'FNum' (rc=-2, smc=0x85).");
    EXPECT_FALSE(outcome.complete());

    ctl("unfail all");
    EXPECT_TRUE(client.setAllFansAuto().complete());
    EXPECT_EQ(client.readFans().at(0).mode, FanMode::auto_);
}

TEST_F(FanReleaseTest, TheUnlockStaysUpWhileAFanIsStillForced) {
    start("ftst-unlock");
    ctl("unlock mode-zero 0");
    StepClock clock;
    SMCClient client(clock.hooks());
    client.setFanTarget(0, 2000, false);
    ASSERT_EQ(status().at("ftst"), 1);

    ctl("fail F0md write 0x85");
    EXPECT_FALSE(client.setAllFansAuto().complete());
    EXPECT_EQ(status().at("ftst"), 1);  // the next attempt may need it

    ctl("unfail all");
    EXPECT_TRUE(client.setAllFansAuto().complete());
    EXPECT_EQ(status().at("ftst"), 0);
}

TEST_F(FanReleaseTest, ARaisedUnlockLeftByAnotherProcessIsLoweredOnceTheFansAreBack) {
    start("ftst-unlock");
    ctl("unlock mode-zero 0");
    {
        SMCClient earlier;
        earlier.setFanTarget(1, 2000, false);
    }
    ASSERT_EQ(status().at("ftst"), 1);
    SMCClient client;
    EXPECT_TRUE(client.setAllFansAuto().complete());
    EXPECT_EQ(status().at("ftst"), 1);  // not this client's to lower
    client.adoptRaisedUnlock();
    EXPECT_TRUE(client.setAllFansAuto().complete());
    EXPECT_EQ(status().at("ftst"), 0);
}

TEST_F(FanReleaseTest, AStoppedDeviceIsReopenedOnceItIsBackAndNoMoreThanOnceASecond) {
    start("mode-keys");
    StepClock clock;
    SMCClient client(clock.hooks());
    ASSERT_EQ(client.readFans().size(), 2u);
    ASSERT_TRUE(client.connected());

    device_->stop();
    // The first command finds the device gone and closes the connection.
    EXPECT_TRUE(client.readFans().empty());
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(caught([&] { client.readRaw("F0Ac"); }).kind(), Kind::openFailed);
    EXPECT_EQ(caught([&] { client.setFanTarget(0, 3000, false); }).errorDescription(),
              "Unable to open AppleSMC IOKit service.");
    const FanRelease outcome = client.setAllFansAuto();
    ASSERT_TRUE(outcome.blocked);
    EXPECT_EQ(outcome.blocked->kind(), Kind::openFailed);

    device_.reset();
    start("mode-keys");
    // Within the interval nothing is tried, even with the device back.
    EXPECT_TRUE(client.readFans().empty());
    EXPECT_TRUE(log().empty());
    clock.pass(SMCClient::reconnectInterval);
    const std::vector<FanSnapshot> fans = client.readFans();
    ASSERT_EQ(fans.size(), 2u);
    EXPECT_TRUE(client.connected());
    EXPECT_EQ(client.setFanTarget(1, 3000, false), 3000);
    EXPECT_TRUE(client.setAllFansAuto().complete());
}

TEST_F(FanReleaseTest, ModeKeysLookedForWithoutAConnectionAreLookedForAgain) {
    start("ftst-unlock");
    StepClock clock;
    SMCClient client(clock.hooks());
    device_->stop();
    EXPECT_FALSE(client.keyExists("F0md"));
    EXPECT_EQ(client.resolveModeKey(0), "F0Md");  // the first name, as nothing is known: not kept
    device_.reset();
    start("ftst-unlock");
    clock.pass(SMCClient::reconnectInterval);
    EXPECT_EQ(client.resolveModeKey(0), "F0md");
    EXPECT_EQ(client.readFans().at(0).modeKey, "F0md");
}

TEST_F(FanReleaseTest, AStalledDeviceBreaksTheConnectionAndIsReopenedWhenItAnswers) {
    start("mode-keys");
    StepClock clock;
    SMCClient client(clock.hooks());
    ASSERT_EQ(client.fanCount(), 2);

    // The stand-in gives up on a device silent for 5 s.
    ASSERT_TRUE(stall(device_->process().pid()));
    EXPECT_EQ(client.fanCount(), 0);
    EXPECT_FALSE(client.connected());
    resume(device_->process().pid());

    clock.pass(SMCClient::reconnectInterval);
    EXPECT_EQ(client.fanCount(), 2);
    EXPECT_TRUE(client.connected());
}

}  // namespace
}  // namespace kelvane::test
