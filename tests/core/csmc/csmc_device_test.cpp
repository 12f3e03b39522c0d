// The C layer against the virtual SMC device running as its own process.

#include "csmc/csmc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/Process.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

using namespace std::chrono_literals;

// Same big-endian packing as the client uses: the first character goes into the top byte.
uint32_t fourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 | static_cast<uint8_t>(code[3]);
}

// Client processes get only the virtual device's environment variables, which point them at this
// device's root.
ProcessOptions clientOptions(const VirtualDevice& device) {
    ProcessOptions options;
    options.env = device.environment();
    return options;
}

// The speed the client writes last after `rounds` rounds on `fan`.
std::vector<uint8_t> lastTarget(const csmc_value& value, unsigned fan, unsigned rounds) {
    // Mirrors the client's speed formula for its last round, rounds - 1. For fan 1 and 2000
    // rounds: 1999 % 200 = 199, so 2000 + 1000 + 796 = 3796 rpm. A type other than "flt " is
    // encoded as rpm << 2 in two big-endian bytes, like the client's fpe2 case.
    const unsigned rpm = 2000 + fan * 1000 + ((rounds - 1) % 200) * 4;
    std::vector<uint8_t> bytes(value.data_size);
    if (value.data_type == fourCC("flt ")) {
        float f = static_cast<float>(rpm);
        std::memcpy(bytes.data(), &f, 4);
    } else {
        bytes = {static_cast<uint8_t>((rpm << 2) >> 8), static_cast<uint8_t>(rpm << 2)};
    }
    return bytes;
}

// Both clients wait on the same start file. Each must print "ready" (manual mode written, key info
// read) before the file exists, so their write/read loops begin together.
TEST(CsmcDevice, TwoClientProcessesReadAndWriteAtOnce) {
    TempDir root;
    VirtualDevice device(root.path(), "mode-keys");
    constexpr unsigned kRounds = 2000;
    const std::string start = (root / "start").string();
    Process first({KELVANE_CSMC_CLIENT_PATH, "0", std::to_string(kRounds), start}, clientOptions(device));
    Process second({KELVANE_CSMC_CLIENT_PATH, "1", std::to_string(kRounds), start}, clientOptions(device));
    for (Process* client : {&first, &second}) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Polls until "ready" appears, the process exits or 20 s pass. The assertion then reports
        // stderr for whichever of these stopped the wait.
        while (client->stdoutText().find("ready") == std::string::npos && client->running() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        ASSERT_THAT(client->stdoutText(), testing::HasSubstr("ready")) << client->stderrText();
    }
    // Creating the file releases both clients at once.
    std::ofstream(start).put('\n');

    for (Process* client : {&first, &second}) {
        auto status = client->wait(60s);
        ASSERT_TRUE(status) << "client did not finish";
        EXPECT_TRUE(status->exitedWith(0)) << client->stdoutText() << client->stderrText();
        EXPECT_THAT(client->stdoutText(), testing::HasSubstr("ok " + std::to_string(kRounds)));
    }

    // The two clients' writes really did run side by side at the device.
    const nlohmann::json log = device.ctl("log command=6");
    // The device's log of write commands, command 6, in the order the device handled them.
    ASSERT_TRUE(log.value("ok", false)) << log.dump();
    // Counts changes between F0Tg and F1Tg writes in log order. Two or more means the writes
    // interleaved instead of one client finishing before the other began.
    int switches = 0;
    std::string previous;
    for (const auto& entry : log["entries"]) {
        const std::string key = entry.value("key", "");
        if (key != "F0Tg" && key != "F1Tg") continue;
        if (!previous.empty() && key != previous) ++switches;
        previous = key;
    }
    EXPECT_GE(switches, 2) << "the clients did not overlap";

    // Each fan keeps the last target its own client wrote.
    ScopedEnv env("KELVANE_ROOT", root.path().string());
    // A third connection, from this process under the same root, reads each fan's final target
    // after both clients have exited.
    io_connect_t connection = csmc_open();
    ASSERT_NE(connection, 0u);
    for (unsigned fan : {0u, 1u}) {
        const char key[5] = {'F', static_cast<char>('0' + fan), 'T', 'g', '\0'};
        csmc_value value{};
        ASSERT_EQ(csmc_read_key(connection, fourCC(key), &value), 0) << key;
        std::vector<uint8_t> read(value.bytes, value.bytes + value.data_size);
        // Each fan's target must be its own client's last speed. Fan numbers in the speed formula
        // keep the two fans' values distinct.
        EXPECT_EQ(read, lastTarget(value, fan, kRounds)) << key;
    }
    EXPECT_EQ(csmc_close(connection), 0);
}

// Kills the device while a client loops with 0 rounds, which means it never stops on its own. Both
// the client and this process's connection must then fail promptly.
TEST(CsmcDevice, DeviceKilledMidRunGivesACleanError) {
    TempDir root;
    VirtualDevice device(root.path(), "mode-keys");
    ScopedEnv env("KELVANE_ROOT", root.path().string());
    io_connect_t connection = csmc_open();
    ASSERT_NE(connection, 0u);
    csmc_value value{};
    // This connection is opened and used before the kill, so it can be tried again afterwards.
    ASSERT_EQ(csmc_read_key(connection, fourCC("FNum"), &value), 0);

    // A client busy in its loop when the device dies.
    Process client({KELVANE_CSMC_CLIENT_PATH, "0", "0"}, clientOptions(device));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // "running" is printed after the client's first round, so the client is inside its loop when
    // the device dies.
    while (client.stdoutText().find("running") == std::string::npos && client.running() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_THAT(client.stdoutText(), testing::HasSubstr("running")) << client.stderrText();
    device.kill();

    auto status = client.wait(30s);
    ASSERT_TRUE(status) << "client hung after the device died";
    // Exit code 2 is the client's failed-call code. Its printed status is checked next.
    EXPECT_TRUE(status->exitedWith(2)) << client.stdoutText() << client.stderrText();
    EXPECT_THAT(client.stdoutText(), testing::HasSubstr("status 0xe00002ed"));

    // This process's open connection fails the same way, and nothing matches.
    EXPECT_EQ(csmc_read_key(connection, fourCC("FNum"), &value), kIOReturnNotResponding);
    // No reply arrived, so the result byte in the value stays 0.
    EXPECT_EQ(value.result, 0);
    // Once the device is gone, a new open must fail with 0, while closing the stale connection is
    // still expected to return 0.
    EXPECT_EQ(csmc_open(), 0u);
    EXPECT_EQ(csmc_close(connection), 0);
}

}  // namespace
}  // namespace kelvane::test
