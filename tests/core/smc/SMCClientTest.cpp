/*
 * Exercises SMCClient against the virtual device from DeviceFixture. Each test starts a named
 * profile and may inject failures or pin values through ctl. It then checks raw reads, numeric
 * reads, writes, key probing, fan counting and prefix enumeration, including the exact error kinds
 * and messages. Device logs and status show which commands actually reached the device.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceFixture.hpp"
#include "smc/SMCClient.hpp"

namespace kelvane::test {
namespace {

using Kind = SMCError::Kind;

class SMCClientTest : public DeviceFixture {};

TEST_F(SMCClientTest, OpenFailsWithoutDevice) {
    // No profile has been started, so constructing the client throws.
    const SMCError e = caught([] { SMCClient client; });
    EXPECT_EQ(e.kind(), Kind::openFailed);
    EXPECT_EQ(e.errorDescription(), "Unable to open AppleSMC IOKit service.");
}

TEST_F(SMCClientTest, ReadsRawValuesAndNumbers) {
    start("mode-keys");
    SMCClient client;
    const SMCRawValue count = client.readRaw("FNum");
    EXPECT_EQ(count.type, "ui8 ");
    EXPECT_EQ(count.bytes, std::vector<uint8_t>{2});
    const SMCRawValue maximum = client.readRaw("F0Mx");
    EXPECT_EQ(maximum.type, "flt ");
    EXPECT_EQ(maximum.bytes.size(), 4u);
    EXPECT_EQ(client.readDouble("F0Mx"), 6000);
    EXPECT_EQ(client.readDouble("F1Mn"), 1300);
    // A type the codec does not know reads raw but has no number.
    EXPECT_EQ(client.readRaw("TH1a").type, "ioft");
    // readDouble yields nullopt for a type the codec cannot decode, instead of throwing.
    EXPECT_EQ(client.readDouble("TH1a"), std::nullopt);
}

TEST_F(SMCClientTest, ReadErrors) {
    start("mode-keys");
    // Injects a read failure on F0Ac with device result 0x85; the client reports it with rc=-2.
    ctl("fail F0Ac read 0x85");
    SMCClient client;

    const SMCError missing = caught([&] { client.readRaw("ZZZZ"); });
    EXPECT_EQ(missing.kind(), Kind::keyNotFound);
    EXPECT_EQ(missing.errorDescription(), "SMC key 'ZZZZ' not found.");

    const SMCError failed = caught([&] { client.readRaw("F0Ac"); });
    EXPECT_EQ(failed.kind(), Kind::readFailed);
    EXPECT_EQ(failed.errorDescription(), "Failed to read SMC key 'F0Ac' (rc=-2, smc=0x85).");

    // readDouble turns both a missing key and a failed read into nullopt.
    EXPECT_EQ(client.readDouble("ZZZZ"), std::nullopt);
    EXPECT_EQ(client.readDouble("F0Ac"), std::nullopt);
}

TEST_F(SMCClientTest, WritesAndWriteErrors) {
    start("mode-keys");
    SMCClient client;
    client.writeRaw("Ftst", {1});
    // The device status lists the written key under its lower-case name.
    EXPECT_EQ(status().at("ftst"), 1);

    // Lengths the command layer refuses never reach the device.
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(33, 1)}) {
        const SMCError e = caught([&] { client.writeRaw("F0Tg", bytes); });
        EXPECT_EQ(e.kind(), Kind::writeFailed);
        EXPECT_EQ(e.errorDescription(), "Failed to write SMC key 'F0Tg' (rc=-1, smc=0x0).");
    }
    // No command for F0Tg appears in the device log, so the refusal happened in the client.
    EXPECT_EQ(log("command=6 key=F0Tg").size(), 0u);

    const SMCError refused = caught([&] { client.writeRaw("F0Ac", {0, 0, 0, 0}); });
    EXPECT_EQ(refused.errorDescription(), "Failed to write SMC key 'F0Ac' (rc=-2, smc=0x86).");
    const SMCError missing = caught([&] { client.writeRaw("ZZZZ", {1}); });
    // A missing key on write surfaces as writeFailed carrying the device's result, not as
    // keyNotFound.
    EXPECT_EQ(missing.kind(), Kind::writeFailed);
    EXPECT_EQ(missing.result(), 0x84);
}

TEST_F(SMCClientTest, KeyExists) {
    start("mode-keys");
    SMCClient client;
    EXPECT_TRUE(client.keyExists("FNum"));
    EXPECT_TRUE(client.keyExists("F0Md"));
    EXPECT_TRUE(client.keyExists("Ftst"));
    EXPECT_FALSE(client.keyExists("F0md"));
    EXPECT_FALSE(client.keyExists("FS! "));
    EXPECT_FALSE(client.keyExists("FS!"));  // the trailing space is part of the name
    ctl("fail F0Md info 0x85");
    // A failed key-info query counts as absent rather than throwing.
    EXPECT_FALSE(client.keyExists("F0Md"));
}

TEST_F(SMCClientTest, FanCount) {
    start("mode-keys");
    SMCClient client;
    EXPECT_EQ(client.fanCount(), 2);
    const struct {
        const char* setup;
        int expected;
    } cases[] = {
        {"pin FNum 20", 16}, {"pin FNum 255", 16}, {"pin FNum 12", 12}, {"pin FNum 0", 0},
        {"fail FNum read 0x85", 0}, {"fail FNum all 0x84", 0},
    };
    // Counts above 16 are capped at 16, and any read failure gives 0 instead of an error. reset
    // clears the previous case's injection before the next setup is applied.
    for (const auto& c : cases) {
        ctl("reset");
        ctl(c.setup);
        EXPECT_EQ(client.fanCount(), c.expected) << c.setup;
    }
}

TEST_F(SMCClientTest, EnumeratesKeysByPrefixInKeyOrder) {
    start("forced-mask");
    SMCClient client;
    std::vector<std::string> expected;
    // The expected list comes from the device's own key table, filtered by first character, so the
    // test follows whatever keys the profile holds.
    const nlohmann::json table = device().ctl("keys F");
    for (const auto& k : table.at("keys")) {
        const std::string name = k.at("key").get<std::string>();
        if (name.front() == 'F') expected.push_back(name);
    }
    const std::vector<std::string> keys = client.enumerateKeys('F');
    EXPECT_EQ(keys, expected);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "FS! "), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "F2Tg"), keys.end());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // '#' matches just the count key itself, and a prefix with no keys gives an empty list.
    EXPECT_EQ(client.enumerateKeys('#'), std::vector<std::string>{"#KEY"});
    EXPECT_TRUE(client.enumerateKeys('z').empty());
}

TEST_F(SMCClientTest, EnumerationWalkIsBounded) {
    start("fanless");
    SMCClient client;
    const std::vector<std::string> all = client.enumerateKeys('T');

    // The count key now claims 50000 entries, far more than the table holds.
    ctl("pin #KEY 50000");
    const auto before = device().ctl("log limit=1").at("next").get<uint64_t>();
    EXPECT_EQ(client.enumerateKeys('T'), all);  // indices past the table are skipped
    // Counted through sequence numbers: listing 10000 entries is slow under sanitizers.
    const nlohmann::json last = device().ctl("log command=8 limit=1");
    EXPECT_EQ(last.at("next").get<uint64_t>() - before, 2u + 10000u);  // "#KEY" info and read, then the walk
    // The last index looked up is 9999, so the walk stops after 10000 indices even though the
    // count is 50000.
    EXPECT_EQ(last.at("entries").at(0).at("index"), 9999);

    ctl("fail #KEY read 0x85");
    ctl("log-clear");
    // When the count cannot be read, enumeration returns an empty list without walking at all.
    EXPECT_TRUE(client.enumerateKeys('T').empty());
    EXPECT_EQ(log("command=8").size(), 0u);
}

}  // namespace
}  // namespace kelvane::test
