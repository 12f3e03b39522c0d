// kelvane-helper as a process on machines where its thermal failsafe cannot
// force the fans: every reply that carries the emergency flag says why, until
// the hold takes.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/FailsafeHold.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "support/Daemon.hpp"
#include "support/Eventually.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

struct StuckMachine {
    const char* name;
    const char* profile;
    // Control commands once the daemon runs: what keeps the fans from it.
    std::vector<std::vector<std::string>> fault;
    // Why, as the daemon words it.
    std::string why;
    // What lets the hold take afterwards; none where nothing can.
    std::optional<std::vector<std::string>> mend;
};

// Test names show the machine, not the record's bytes.
void PrintTo(const StuckMachine& machine, std::ostream* out) { *out << machine.name; }

const StuckMachine kStuckMachines[] = {
    {"LockedModeKeys", "locked-no-ftst", {}, "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).", std::nullopt},
    {"UnlockThatNeverTakes",
     "ftst-unlock",
     {{"unlock", "never"}},
     "Timed out waiting for AppleSMC thermal unlock (Ftst).",
     std::vector<std::string>{"unlock", "mode-zero", "0"}},
    {"UnreadableMask",
     "forced-mask",
     {{"fail", "FS! ", "read", "133"}},
     // The mask is every fan's mode: fan 0, the first, is said to be unreadable.
     "Fan 0 cannot be read: Failed to read SMC key 'FS! ' (rc=-2, smc=0x85).",
     std::vector<std::string>{"unfail", "all"}},
};

class HelperFailsafeHoldProcessTest : public ::testing::TestWithParam<StuckMachine> {
protected:
    HelperIPCClient client() const { return HelperIPCClient(Daemon::socketPathUnder(dir_.path()).string()); }
    HelperResponse request(HelperAction action) { return client().send(HelperRequest(action), 5); }

    TempDir dir_;
};

TEST_P(HelperFailsafeHoldProcessTest, RepliesSayWhyTheFailsafeCannotForceTheFansUntilTheHoldTakes) {
    const StuckMachine& machine = GetParam();
    VirtualDevice device(dir_.path(), machine.profile);
    Daemon daemon(dir_.path());
    for (const auto& words : machine.fault) ASSERT_TRUE(device.ctl(words).value("ok", false));
    ASSERT_TRUE(device.ctl({"pin", "TC0P", "99"}).value("ok", false));

    ASSERT_TRUE(eventually([&] { return request(HelperAction::heartbeat).emergencyHoldFailure() == machine.why; }))
        << daemon.process().stderrText();
    for (const HelperAction action : {HelperAction::heartbeat, HelperAction::status}) {
        const HelperResponse reply = request(action);
        EXPECT_TRUE(reply.ok());
        EXPECT_EQ(reply.emergencyActive(), true);
        EXPECT_EQ(reply.emergencyHoldFailure(), machine.why);
        ASSERT_TRUE(reply.fans());
        EXPECT_FALSE(everyFanHeldByFailsafe(*reply.fans()));
    }
    // On the wire, beside the flag, for every reply that carries the flag.
    const nlohmann::json pong = daemon.request(nlohmann::json::parse(Daemon::kPing));
    EXPECT_EQ(pong.at("emergencyActive"), true);
    EXPECT_EQ(pong.at("emergencyHoldFailure"), machine.why);
    const HelperResponse refused = client().send(HelperRequest(HelperAction::setAllFans, std::nullopt, 3000.0), 5);
    EXPECT_EQ(refused.message(), "Thermal emergency protection active; fans not at maximum speed: " + machine.why);
    EXPECT_EQ(refused.emergencyHoldFailure(), machine.why);

    if (!machine.mend) return;
    ASSERT_TRUE(device.ctl(*machine.mend).value("ok", false));
    ASSERT_TRUE(eventually([&] {
        const HelperResponse reply = request(HelperAction::heartbeat);
        return reply.fans() && everyFanHeldByFailsafe(*reply.fans());
    })) << daemon.process().stderrText();
    for (const HelperAction action : {HelperAction::heartbeat, HelperAction::status, HelperAction::ping}) {
        const HelperResponse reply = request(action);
        EXPECT_EQ(reply.emergencyActive(), true);
        EXPECT_EQ(reply.emergencyHoldFailure(), std::nullopt);
    }
    EXPECT_FALSE(daemon.request(nlohmann::json::parse(Daemon::kPing)).contains("emergencyHoldFailure"));

    // The emergency ends: the flag goes false and nothing else is said.
    ASSERT_TRUE(request(HelperAction::setAuto).ok());
    const HelperResponse after = request(HelperAction::heartbeat);
    EXPECT_EQ(after.emergencyActive(), false);
    EXPECT_EQ(after.emergencyHoldFailure(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(StuckMachines, HelperFailsafeHoldProcessTest, ::testing::ValuesIn(kStuckMachines),
                         [](const ::testing::TestParamInfo<StuckMachine>& info) { return info.param.name; });

}  // namespace
}  // namespace kelvane::test
