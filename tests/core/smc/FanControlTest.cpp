#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.hpp"
#include "smc/SMCClient.hpp"
#include "smc/SMCCodec.hpp"

namespace kelvane::test {
namespace {

using Kind = SMCError::Kind;
using namespace std::chrono_literals;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::string hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xF]);
    }
    return text;
}

std::string floatHex(double rpm) { return hex(SMCCodec::encodeRPM(rpm, SMCValueFormat::Kind::float32)); }
std::string fpe2Hex(double rpm) { return hex(SMCCodec::encodeRPM(rpm, SMCValueFormat::Kind::fpe2)); }

constexpr int kRefused = 0x86;

// A clock that only moves when the client sleeps; `onSleep` runs after each
// sleep is recorded, so a test can change the device between two attempts.
struct FakeClock {
    std::chrono::steady_clock::time_point now{};
    std::vector<std::chrono::steady_clock::duration> sleeps;
    std::function<void()> onSleep;

    SMCClockHooks hooks() {
        return {[this] { return now; },
                [this](std::chrono::steady_clock::duration d) {
                    sleeps.push_back(d);
                    now += d;
                    if (onSleep) onSleep();
                }};
    }
};

class FanTest : public DeviceFixture {};

// ---- Snapshots ----------------------------------------------------------------

TEST_F(FanTest, SnapshotsOfEveryProfile) {
    struct Fan {
        std::string name, modeKey;
        FanMode mode;
        double min, max;
    };
    const struct {
        const char* profile;
        std::vector<Fan> fans;
    } cases[] = {
        {"mode-keys",
         {{"Left Fan", "F0Md", FanMode::auto_, 1200, 6000}, {"Right Fan", "F1Md", FanMode::auto_, 1300, 6200}}},
        {"ftst-unlock",
         {{"Left Fan", "F0md", FanMode::systemLocked, 1200, 5800},
          {"Right Fan", "F1md", FanMode::systemLocked, 1200, 5800}}},
        {"locked-no-ftst",
         {{"Left Fan", "F0md", FanMode::systemLocked, 1200, 5800},
          {"Right Fan", "F1md", FanMode::systemLocked, 1200, 5800}}},
        {"forced-mask",
         {{"Fan 1", "FS! ", FanMode::auto_, 1000, 5500},
          {"Fan 2", "FS! ", FanMode::auto_, 1000, 5500},
          {"Fan 3", "FS! ", FanMode::auto_, 1100, 6000}}},
        {"fanless", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        device_.reset();
        start(c.profile);
        SMCClient client;
        const std::vector<FanSnapshot> fans = client.readFans();
        ASSERT_EQ(fans.size(), c.fans.size());
        for (size_t i = 0; i < fans.size(); ++i) {
            EXPECT_EQ(fans[i].id, static_cast<int>(i));
            EXPECT_EQ(fans[i].name, c.fans[i].name);
            EXPECT_EQ(fans[i].modeKey, c.fans[i].modeKey);
            EXPECT_EQ(fans[i].mode, c.fans[i].mode);
            EXPECT_EQ(fans[i].minRPM, c.fans[i].min);
            EXPECT_EQ(fans[i].maxRPM, c.fans[i].max);
            EXPECT_TRUE(std::isfinite(fans[i].actualRPM) && fans[i].actualRPM >= 0);
            EXPECT_TRUE(std::isfinite(fans[i].targetRPM) && fans[i].targetRPM >= 0);
        }
        EXPECT_TRUE(writes().empty()) << "reading fans must never write";
    }
}

TEST_F(FanTest, SnapshotFallbacksAndModes) {
    start("mode-keys");
    const struct {
        std::vector<const char*> setup;
        double actual, min, max, target;
        FanMode mode;
        const char* modeKey;
    } cases[] = {
        {{"pin F0Tg 1800"}, 1500, 1200, 6000, 1800, FanMode::auto_, "F0Md"},
        {{"pin F0Mn 6500", "fail F0Mx read 0x84"}, 1500, 6500, 7500, 1500, FanMode::auto_, "F0Md"},
        {{"pin F0Mn 5500", "fail F0Mx all 0x84"}, 1500, 5500, 6000, 1500, FanMode::auto_, "F0Md"},
        {{"pin F0Mn -10"}, 1500, 1200, 6000, 1500, FanMode::auto_, "F0Md"},
        {{"pin F0Mx inf", "pin F0Mn nan"}, 1500, 1200, 6000, 1500, FanMode::auto_, "F0Md"},
        {{"pin F0Mx 1100"}, 1500, 1200, 6000, 1500, FanMode::auto_, "F0Md"},
        // A missing target follows the cleaned-up actual speed.
        {{"pin F0Ac 1700", "fail F0Tg read 0x84"}, 1700, 1200, 6000, 1700, FanMode::auto_, "F0Md"},
        {{"pin F0Ac -5", "fail F0Tg read 0x84"}, 0, 1200, 6000, 0, FanMode::auto_, "F0Md"},
        {{"pin F0Ac nan", "pin F0Tg -3"}, 0, 1200, 6000, 0, FanMode::auto_, "F0Md"},
        {{"fail F0Ac read 0x85", "fail F0Tg read 0x85"}, 0, 1200, 6000, 0, FanMode::auto_, "F0Md"},
        // Modes from the per-fan key.
        {{"pin F0Md 1"}, 1500, 1200, 6000, 1500, FanMode::manual, "F0Md"},
        {{"pin F0Md 2"}, 1500, 1200, 6000, 1500, FanMode::legacyForced, "F0Md"},
        {{"pin F0Md 3"}, 1500, 1200, 6000, 1500, FanMode::systemLocked, "F0Md"},
        {{"pin F0Md 7"}, 1500, 1200, 6000, 1500, FanMode::unknown, "F0Md"},
        {{"pin F0Md 200"}, 1500, 1200, 6000, 1500, FanMode::unknown, "F0Md"},
        {{"fail F0Md read 0x85"}, 1500, 1200, 6000, 1500, FanMode::unknown, "F0Md"},
        // No mode key at all: the lower-case name is assumed, and it reads nothing.
        {{"fail F0Md info 0x84"}, 1500, 1200, 6000, 1500, FanMode::unknown, "F0md"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const char* line : c.setup) label += std::string(line) + "; ";
        SCOPED_TRACE(label);
        ctl("reset");
        ctl("unpin all");
        ctl("unfail all");
        // Live speeds move with the device's model; pin them unless a case says otherwise.
        ctl("pin F0Ac 1500");
        ctl("pin F0Tg 1500");
        for (const char* line : c.setup) ctl(line);
        SMCClient client;  // a fresh mode-key cache per case
        const std::vector<FanSnapshot> fans = client.readFans();
        ASSERT_EQ(fans.size(), 2u);
        EXPECT_EQ(fans[0].actualRPM, c.actual);
        EXPECT_EQ(fans[0].minRPM, c.min);
        EXPECT_EQ(fans[0].maxRPM, c.max);
        EXPECT_EQ(fans[0].targetRPM, c.target);
        EXPECT_EQ(fans[0].mode, c.mode);
        EXPECT_EQ(fans[0].modeKey, c.modeKey);
        EXPECT_TRUE(writes().empty());
    }
}

// A mode key whose lookup fails otherwise than "not found" may exist: while
// it fails it is still the name given (it comes first), and once it answers
// the name is looked up again rather than kept from the failure. A plain
// answer is kept: the key is looked up once.
TEST_F(FanTest, AModeKeyNameIsNeverKeptFromAFailedLookup) {
    const struct {
        const char* profile;
        const char* fault;
        const char* modeKey;
    } cases[] = {
        {"mode-keys", "fail F1Md all 134", "F1Md"},
        {"mode-keys", "fail F1Md info 133", "F1Md"},
        {"ftst-unlock", "fail F1md all 134", "F1md"},
        {"forced-mask", "fail FS! info 134", "FS! "},
    };
    // Key-info commands sent by one lookup of fan 1's mode key.
    const auto lookups = [&](SMCClient& client) {
        clearLog();
        client.resolveModeKey(1);
        return log("command=9").size();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + ": " + c.fault);
        device_.reset();
        start(c.profile);
        ctl(c.fault);
        SMCClient client;
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(client.resolveModeKey(1), c.modeKey);
            EXPECT_GT(lookups(client), 0u) << "a failed lookup was kept";
        }
        EXPECT_EQ(client.readFans().at(1).modeKey, c.modeKey);

        ctl("unfail all");
        EXPECT_EQ(client.resolveModeKey(1), c.modeKey);
        EXPECT_EQ(lookups(client), 0u) << "a plain answer is looked up again";
    }
}

TEST_F(FanTest, NamesFollowTheFanCount) {
    start("mode-keys");
    SMCClient client;
    ctl("pin FNum 1");
    ASSERT_EQ(client.readFans().size(), 1u);
    EXPECT_EQ(client.readFans()[0].name, "Fan 1");
    ctl("pin FNum 3");
    const auto fans = client.readFans();
    ASSERT_EQ(fans.size(), 3u);
    EXPECT_EQ(fans[2].name, "Fan 3");
    // Fan 2 has no keys at all: every fallback, and the assumed mode key.
    EXPECT_EQ(fans[2].actualRPM, 0);
    EXPECT_EQ(fans[2].minRPM, 1200);
    EXPECT_EQ(fans[2].maxRPM, 6000);
    EXPECT_EQ(fans[2].targetRPM, 0);
    EXPECT_EQ(fans[2].modeKey, "F2md");
    EXPECT_EQ(fans[2].mode, FanMode::unknown);
}

TEST_F(FanTest, MaskBits) {
    start("forced-mask");
    SMCClient client;
    const struct {
        const char* setup;
        std::vector<FanMode> modes;
    } cases[] = {
        {"pin FS! 2", {FanMode::auto_, FanMode::manual, FanMode::auto_}},
        {"pin FS! 5", {FanMode::manual, FanMode::auto_, FanMode::manual}},
        {"pin FS! 65535", {FanMode::manual, FanMode::manual, FanMode::manual}},
        // Not read is not known: a forced fan is never shown automatic.
        {"fail FS! read 0x85", {FanMode::unknown, FanMode::unknown, FanMode::unknown}},
    };
    for (const auto& c : cases) {
        ctl("reset");
        ctl(c.setup);
        std::vector<FanMode> modes;
        for (const FanSnapshot& fan : client.readFans()) modes.push_back(fan.mode);
        EXPECT_EQ(modes, c.modes) << c.setup;
    }
    EXPECT_TRUE(writes().empty());
}

// ---- Forcing and releasing ------------------------------------------------------

TEST_F(FanTest, ForcesAndReleasesAPerFanModeKey) {
    start("mode-keys");
    SMCClient client;
    EXPECT_EQ(client.setFanTarget(0, 2500.5, false), 2501);
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0Md", "01", 0}, {"F0Tg", floatHex(2501), 0}}));
    FanSnapshot fan = client.readFans()[0];
    EXPECT_EQ(fan.mode, FanMode::manual);
    EXPECT_EQ(fan.targetRPM, 2501);

    // Already manual: only the target is written.
    clearLog();
    EXPECT_EQ(client.setFanTarget(0, 3000, false), 3000);
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0Tg", floatHex(3000), 0}}));

    clearLog();
    client.setFanAuto(0);
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0Md", "00", 0}}));  // the target is left alone
    EXPECT_EQ(client.readFans()[0].mode, FanMode::auto_);
}

TEST_F(FanTest, TargetIsClampedToTheFansRange) {
    start("mode-keys");
    SMCClient client;
    // Fan 1: minimum 1300, maximum 6200.
    const struct {
        double rpm;
        bool allowBelowMin;
        double expected;
    } cases[] = {
        {3000, false, 3000}, {900, false, 1300}, {900, true, 900},     {-50, true, 0},
        {nan, false, 1300},  {nan, true, 0},     {inf, false, 1300},   {-inf, false, 1300},
        {99999, false, 6200}, {1e300, true, 6200}, {1300.5, false, 1301}, {2999.4, false, 2999},
    };
    for (const auto& c : cases) {
        clearLog();
        EXPECT_EQ(client.setFanTarget(1, c.rpm, c.allowBelowMin), c.expected) << c.rpm;
        EXPECT_EQ(log("command=6 key=F1Tg").back().at("bytes"), floatHex(c.expected)) << c.rpm;
    }
    // Limits are read afresh for every call.
    ctl("pin F1Mn 2000");
    EXPECT_EQ(client.setFanTarget(1, 900, false), 2000);
}

TEST_F(FanTest, HugeLimitsNeverReachAnIntegerConversion) {
    start("mode-keys");
    ctl("pin F0Mx 3e38");
    SMCClient client;
    const double maximum = client.readFans()[0].maxRPM;
    EXPECT_GT(maximum, 2.9e38);
    EXPECT_EQ(client.setFanTarget(0, 1e308, false), std::round(maximum));
    EXPECT_EQ(log("command=6 key=F0Tg").back().at("bytes"), floatHex(maximum));

    device_.reset();
    start("forced-mask");
    ctl("pin F0Mx 16383.75");
    SMCClient maskClient;
    EXPECT_EQ(maskClient.setFanTarget(0, 1e308, false), 16384);  // rounded, then saturated by the encoding
    EXPECT_EQ(log("command=6 key=F0Tg").back().at("bytes"), "ffff");
}

TEST_F(FanTest, ForcesAndReleasesThroughTheMask) {
    start("forced-mask");
    SMCClient client;
    EXPECT_EQ(client.setFanTarget(1, 3000, false), 3000);
    EXPECT_EQ(client.setFanTarget(2, 500, false), 1100);
    EXPECT_EQ(writes(), (std::vector<Write>{{"FS! ", "0002", 0},
                                            {"F1Tg", fpe2Hex(3000), 0},
                                            {"FS! ", "0006", 0},
                                            {"F2Tg", fpe2Hex(1100), 0}}));
    EXPECT_EQ(fpe2Hex(3000), "2ee0");
    const auto fans = client.readFans();
    EXPECT_EQ(fans[0].mode, FanMode::auto_);
    EXPECT_EQ(fans[1].mode, FanMode::manual);
    EXPECT_EQ(fans[2].mode, FanMode::manual);
    EXPECT_EQ(fans[1].targetRPM, 3000);

    clearLog();
    client.setFanAuto(1);
    EXPECT_EQ(writes(), (std::vector<Write>{{"FS! ", "0004", 0}}));
    EXPECT_EQ(status().at("mask"), 4);
}

TEST_F(FanTest, UnreadableMaskReleasesEveryFan) {
    start("forced-mask");
    SMCClient client;
    client.setFanTarget(0, 2000, false);
    client.setFanTarget(2, 2000, false);
    ASSERT_EQ(status().at("mask"), 5);
    ctl("fail FS! read 0x85");
    clearLog();
    client.setFanAuto(2);
    EXPECT_EQ(writes(), (std::vector<Write>{{"FS! ", "0000", 0}}));
    EXPECT_EQ(status().at("mask"), 0);
}

// Forcing from a mask taken as 0 would hand every other forced fan back to
// the system while reporting success.
TEST_F(FanTest, AnUnreadableMaskMakesForcingFailWritingNothing) {
    const struct {
        const char* fault;
        std::string error;
    } cases[] = {
        {"fail FS! read 133", "Failed to read SMC key 'FS! ' (rc=-2, smc=0x85)."},
        {"fail FS! info 0x86", "Failed to read SMC key 'FS! ' (rc=-2, smc=0x86)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        device_.reset();
        start("forced-mask");
        SMCClient client;
        client.setFanTarget(2, 2000, false);
        ASSERT_EQ(client.readFans().at(0).modeKey, "FS! ");
        ASSERT_EQ(status().at("mask"), 4);
        ctl(c.fault);
        clearLog();
        const SMCError e = caught([&] { client.setFanTarget(0, 3000, false); });
        EXPECT_EQ(e.errorDescription(), c.error);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(status().at("mask"), 4);

        ctl("unfail all");
        EXPECT_EQ(client.setFanTarget(0, 3000, false), 3000);
        EXPECT_EQ(status().at("mask"), 5);
    }
}

TEST_F(FanTest, FailedWritesAreReported) {
    start("mode-keys");
    SMCClient client;
    ctl("fail F0Tg write 0x85");
    SMCError e = caught([&] { client.setFanTarget(0, 2000, false); });
    EXPECT_EQ(e.errorDescription(), "Failed to write SMC key 'F0Tg' (rc=-2, smc=0x85).");
    EXPECT_EQ(client.readFans()[0].mode, FanMode::manual);  // forced, with its old target

    ctl("fail F0Md write 0x85");
    e = caught([&] { client.setFanAuto(0); });
    EXPECT_EQ(e.errorDescription(), "Failed to write SMC key 'F0Md' (rc=-2, smc=0x85).");
}

// The target is written in the type its key info gives: a value that
// cannot be read keeps no fan from being forced (the failsafe's above all),
// while a key whose info fails or is missing is never written.
TEST_F(FanTest, TheTargetIsWrittenInTheTypeItsKeyInfoGives) {
    const struct {
        const char* profile;
        const char* fault;
        std::optional<std::string> error;  // none: forced
    } cases[] = {
        {"mode-keys", "fail F0Tg read 0x85", std::nullopt},
        {"forced-mask", "fail F0Tg read 0x85", std::nullopt},
        {"mode-keys", "fail F0Tg info 0x84", "SMC key 'F0Tg' not found."},
        {"mode-keys", "fail F0Tg info 0x85", "Failed to read SMC key 'F0Tg' (rc=-2, smc=0x85)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + ": " + c.fault);
        device_.reset();
        start(c.profile);
        ctl(c.fault);
        SMCClient client;
        if (c.error) {
            EXPECT_EQ(caught([&] { client.setFanTarget(0, 5000, false); }).errorDescription(), *c.error);
            EXPECT_TRUE(writes().empty());
            continue;
        }
        EXPECT_EQ(client.setFanTarget(0, 5000, false), 5000);
        const std::string profile = c.profile;
        EXPECT_EQ(writes().back(), (Write{"F0Tg", profile == "forced-mask" ? fpe2Hex(5000) : floatHex(5000), 0}));
        EXPECT_EQ(client.readFans()[0].mode, FanMode::manual);
    }
}

TEST_F(FanTest, InvalidIndicesAndAFanlessMachine) {
    start("fanless");
    SMCClient client;
    EXPECT_EQ(client.fanCount(), 0);
    EXPECT_TRUE(client.readFans().empty());
    const SMCError e = caught([&] { client.setFanTarget(0, 2000, false); });
    EXPECT_EQ(e.kind(), Kind::invalidFanIndex);
    EXPECT_EQ(e.errorDescription(), "Fan index 0 out of range.");
    EXPECT_EQ(caught([&] { client.setFanAuto(0); }).kind(), Kind::invalidFanIndex);
    client.setAllFansAuto();
    EXPECT_TRUE(writes().empty());

    device_.reset();
    start("mode-keys");
    SMCClient twoFans;
    for (const int index : {-1, 2, 100}) {
        EXPECT_EQ(caught([&] { twoFans.setFanTarget(index, 2000, false); }).errorDescription(),
                  "Fan index " + std::to_string(index) + " out of range.");
        EXPECT_EQ(caught([&] { twoFans.setFanAuto(index); }).kind(), Kind::invalidFanIndex);
    }
    EXPECT_TRUE(writes().empty());
}

// Fan keys carry the index in decimal and only four characters reach the SMC,
// so fans from index 10 on would alias other keys ("F10Mn" and "F10Mx" are
// both "F10M"). They are neither read nor controlled.
TEST_F(FanTest, FansFromIndexTenAreNeverAddressed) {
    start("mode-keys");
    ctl("pin FNum 12");
    SMCClient client;
    EXPECT_EQ(client.fanCount(), 12);
    EXPECT_EQ(client.readFans().size(), 10u);
    for (const int index : {10, 11}) {
        EXPECT_EQ(caught([&] { client.setFanTarget(index, 2000, false); }).kind(), Kind::invalidFanIndex);
        EXPECT_EQ(caught([&] { client.setFanAuto(index); }).kind(), Kind::invalidFanIndex);
    }
    EXPECT_EQ(client.resolveModeKey(10), "F10md");
    client.setAllFansAuto();
    for (const auto& entry : log()) {
        const std::string key = entry.at("key");
        const bool aliased = key.size() == 4 && key[0] == 'F' && key[1] == '1' && std::isdigit(key[2]);
        EXPECT_FALSE(aliased) << "touched " << key << " (command " << entry.at("command") << ')';
    }
    // Fans 2...9 have no keys on this device, but were still looked at.
    EXPECT_FALSE(log("key=F9md").empty());
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0Md", "00", 0}, {"F1Md", "00", 0}}));
}

TEST_F(FanTest, SetAllFansAutoReleasesEveryFanAndSkipsFailures) {
    start("mode-keys");
    SMCClient client;
    client.setFanTarget(0, 2000, false);
    client.setFanTarget(1, 2000, false);
    ctl("fail F0Md write 0x85");
    clearLog();
    client.setAllFansAuto();
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0Md", "00", 0x85}, {"F1Md", "00", 0}}));
    // This client never raised "Ftst", so it leaves it alone.
    EXPECT_TRUE(log("key=Ftst command=6").empty());
}

// ---- The thermal unlock -----------------------------------------------------------

TEST_F(FanTest, UnlockSucceedsWhenTheModeKeyReadsZero) {
    start("ftst-unlock");
    ctl("unlock mode-zero 0");
    FakeClock clock;
    SMCClient client(clock.hooks());
    EXPECT_EQ(client.setFanTarget(0, 2000, false), 2000);
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0md", "01", kRefused},
                                            {"Ftst", "01", 0},
                                            {"F0md", "01", 0},
                                            {"F0Tg", floatHex(2000), 0}}));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(status().at("ftst"), 1);
    EXPECT_EQ(client.readFans()[0].mode, FanMode::manual);

    // Returning all fans lowers "Ftst" again, after the fans.
    clearLog();
    client.setAllFansAuto();
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0md", "00", 0}, {"F1md", "00", 0}, {"Ftst", "00", 0}}));
    EXPECT_EQ(status().at("ftst"), 0);
    clearLog();
    client.setAllFansAuto();
    EXPECT_TRUE(log("key=Ftst command=6").empty());  // lowered once only
}

TEST_F(FanTest, RaisedFtstIsStillLoweredAfterItWentMissing) {
    start("ftst-unlock");
    ctl("unlock mode-zero 0");
    FakeClock clock;
    SMCClient client(clock.hooks());
    client.setFanTarget(0, 2000, false);
    ASSERT_EQ(status().at("ftst"), 1);

    // While "Ftst" cannot be found, returning the fans cannot lower it...
    ctl("fail Ftst info 0x84");
    clearLog();
    client.setAllFansAuto();
    EXPECT_TRUE(log("key=Ftst command=6").empty());
    EXPECT_EQ(status().at("ftst"), 1);
    // ...and the client, still owing it, lowers it once it is back.
    ctl("unfail Ftst");
    client.setAllFansAuto();
    EXPECT_EQ(writes().back(), (Write{"Ftst", "00", 0}));
    EXPECT_EQ(status().at("ftst"), 0);
}

TEST_F(FanTest, UnlockSucceedsWhenTheModeWriteIsAccepted) {
    start("ftst-unlock");
    ctl("unlock accept 0");
    FakeClock clock;
    SMCClient client(clock.hooks());
    EXPECT_EQ(client.setFanTarget(1, 2000, false), 2000);
    EXPECT_EQ(writes(), (std::vector<Write>{{"F1md", "01", kRefused},
                                            {"Ftst", "01", 0},
                                            {"F1md", "01", 0},
                                            {"F1md", "01", 0},
                                            {"F1Tg", floatHex(2000), 0}}));
    EXPECT_TRUE(clock.sleeps.empty());
}

TEST_F(FanTest, UnlockRetriesEveryQuarterSecond) {
    start("ftst-unlock");
    // The unlock takes effect only when the client has waited three times,
    // whatever the real time the commands take.
    ctl("unlock mode-zero 3600");
    FakeClock clock;
    clock.onSleep = [&] {
        if (clock.sleeps.size() == 3) ctl("unlock mode-zero 0");
    };
    SMCClient client(clock.hooks());
    EXPECT_EQ(client.setFanTarget(0, 2000, false), 2000);
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::steady_clock::duration>(3, 250ms));
    // The first write, a refused attempt before each wait, and the write after the unlock.
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0md", "01", kRefused},
                                            {"Ftst", "01", 0},
                                            {"F0md", "01", kRefused},
                                            {"F0md", "01", kRefused},
                                            {"F0md", "01", kRefused},
                                            {"F0md", "01", 0},
                                            {"F0Tg", floatHex(2000), 0}}));
    EXPECT_EQ(status().at("ftst"), 1);
}

TEST_F(FanTest, UnlockTimesOutAndPutsFtstBack) {
    start("ftst-unlock");
    ctl("unlock never");
    FakeClock clock;
    SMCClient client(clock.hooks());
    const SMCError e = caught([&] { client.setFanTarget(0, 2000, false); });
    EXPECT_EQ(e.kind(), Kind::unlockTimeout);
    EXPECT_EQ(e.errorDescription(), "Timed out waiting for AppleSMC thermal unlock (Ftst).");
    // 6.5 s in 0.25 s steps: an attempt at each, the last at 6.5 s.
    EXPECT_EQ(clock.sleeps.size(), 26u);
    EXPECT_EQ(log("command=6 key=F0md").size(), 28u);  // the first write and 27 attempts
    EXPECT_EQ(log("command=6 key=Ftst").size(), 2u);
    EXPECT_EQ(log("command=6 key=Ftst").back().at("bytes"), "00");
    EXPECT_EQ(status().at("ftst"), 0);
    EXPECT_TRUE(log("command=6 key=F0Tg").empty());
    // The flag went down with the key: releasing all fans leaves "Ftst" alone.
    clearLog();
    client.setAllFansAuto();
    EXPECT_TRUE(log("key=Ftst command=6").empty());
}

// A mode key that refuses its writes without reading as the system's (it
// cannot be read, say) is not waiting for the unlock: once the wait runs out
// its own refusal is the reason given. One that reads locked (3) waited for
// the unlock, and the time-out says so. "Ftst" is lowered either way.
TEST_F(FanTest, AnUnlockThatRunsOutNamesTheModeKeysOwnRefusal) {
    const struct {
        const char* profile;
        std::vector<const char*> faults;
        std::string error;
    } cases[] = {
        {"mode-keys", {"fail F0Md all 134"}, "Failed to write SMC key 'F0Md' (rc=-2, smc=0x86)."},
        {"ftst-unlock", {"fail F0md all 133"}, "Failed to write SMC key 'F0md' (rc=-2, smc=0x85)."},
        {"ftst-unlock", {"unlock never"}, "Timed out waiting for AppleSMC thermal unlock (Ftst)."},
        {"ftst-unlock", {"unlock never", "fail F0md write 133"}, "Timed out waiting for AppleSMC thermal unlock (Ftst)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile + std::string(": ") + c.faults.back());
        device_.reset();
        start(c.profile);
        for (const char* fault : c.faults) ctl(fault);
        FakeClock clock;
        SMCClient client(clock.hooks());
        const SMCError e = caught([&] { client.setFanTarget(0, 2000, false); });
        EXPECT_EQ(e.kind(), Kind::unlockTimeout);
        EXPECT_EQ(e.errorDescription(), c.error);
        EXPECT_EQ(clock.sleeps.size(), 26u);
        EXPECT_EQ(status().at("ftst"), 0);
    }
}

// Between two tries of the unlock the client holds no lock: another thread
// uses it meanwhile (the daemon's tick reads the sensors). A caller that gives
// the forcing up leaves the unlock raised and writes nothing more.
TEST_F(FanTest, TheUnlockWaitLetsOtherUsersInAndCanBeGivenUp) {
    start("ftst-unlock");
    ctl("unlock never");
    FakeClock clock;
    SMCClient client(clock.hooks());
    struct GivenUp {};
    int interludes = 0;
    const auto interlude = [&](const std::function<void()>& pause) {
        pause();
        auto other = std::async(std::launch::async, [&] { return client.readFans().size(); });
        ASSERT_EQ(other.wait_for(30s), std::future_status::ready) << "the client's lock was held";
        EXPECT_EQ(other.get(), 2u);
        if (++interludes == 3) throw GivenUp{};
    };
    EXPECT_THROW(client.setFanTarget(0, 2000, false, interlude), GivenUp);
    EXPECT_EQ(clock.sleeps, std::vector<std::chrono::steady_clock::duration>(3, 250ms));
    EXPECT_EQ(status().at("ftst"), 1);
    clearLog();
    clock.now += 10s;
    EXPECT_EQ(client.readFans()[0].mode, FanMode::systemLocked);
    EXPECT_TRUE(writes().empty());

    // The next forcing waits its own whole time, not what was left of that one.
    clock.sleeps.clear();
    EXPECT_EQ(caught([&] { client.setFanTarget(0, 2000, false); }).kind(), Kind::unlockTimeout);
    EXPECT_EQ(clock.sleeps.size(), 26u);
}

// The failsafe's way: one attempt a call, the unlock left raised past its
// time-out, so a caller can keep trying without ever being held up.
TEST_F(FanTest, AnUnlockNotWaitedForIsTriedOncePerCallAndStaysRaised) {
    start("ftst-unlock");
    ctl("unlock never");
    FakeClock clock;
    SMCClient client(clock.hooks());
    EXPECT_EQ(client.trySetFanTarget(0, 5800, false), std::nullopt);
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0md", "01", kRefused}, {"Ftst", "01", 0}, {"F0md", "01", kRefused}}));
    clock.now += 6400ms;
    clearLog();
    EXPECT_EQ(client.trySetFanTarget(1, 5800, false), std::nullopt);
    EXPECT_EQ(writes(), (std::vector<Write>{{"F1md", "01", kRefused}, {"F1md", "01", kRefused}}));

    clock.now += 100ms;
    EXPECT_EQ(caught([&] { client.trySetFanTarget(0, 5800, false); }).kind(), Kind::unlockTimeout);
    EXPECT_EQ(status().at("ftst"), 1);
    EXPECT_TRUE(clock.sleeps.empty());

    // Late, but it took effect: the next call forces the fan.
    ctl("unlock mode-zero 0");
    EXPECT_EQ(client.trySetFanTarget(0, 5800, false), 5800);
    EXPECT_EQ(client.readFans()[0].mode, FanMode::manual);
    EXPECT_EQ(client.trySetFanTarget(1, 5800, false), 5800);

    clearLog();
    EXPECT_TRUE(client.setAllFansAuto().complete());
    EXPECT_EQ(writes().back(), (Write{"Ftst", "00", 0}));
}

TEST_F(FanTest, UnlockKeyWriteFailureIsReportedUnchanged) {
    start("ftst-unlock");
    ctl("fail Ftst write 0x85");
    FakeClock clock;
    SMCClient client(clock.hooks());
    const SMCError e = caught([&] { client.setFanTarget(0, 2000, false); });
    EXPECT_EQ(e.errorDescription(), "Failed to write SMC key 'Ftst' (rc=-2, smc=0x85).");
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(log("command=6 key=F0md").size(), 1u);
}

TEST_F(FanTest, LockedModeKeyWithoutFtst) {
    start("locked-no-ftst");
    FakeClock clock;
    SMCClient client(clock.hooks());
    const SMCError e = caught([&] { client.setFanTarget(0, 2000, false); });
    EXPECT_EQ(e.kind(), Kind::writeFailed);
    EXPECT_EQ(e.errorDescription(), "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).");
    EXPECT_EQ(writes(), (std::vector<Write>{{"F0md", "01", kRefused}}));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(client.readFans()[0].mode, FanMode::systemLocked);
}

}  // namespace
}  // namespace kelvane::test
