/*
 * Drives the virtual SMC device through two channels: its socket of raw csmc_command records and
 * its JSON control channel. The tests cover key info, reads, writes, result codes, key
 * enumeration, profiles, the thermal unlock, failure injection, pins, the command log,
 * permissions, the thermal model, concurrent clients, HID services, start-up and shutdown.
 * SmcConnection sends one record and reads exactly one back; its read and write first ask for key
 * info to learn the key's data size. Tests that need a device start their own VirtualDevice under
 * a fresh temporary directory, so device state does not carry from one test to the next.
 */
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "csmc/csmc.h"
#include "support/Process.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

// Result code that every command returns for a key the device lacks, and that key-at-index returns
// past the last key.
constexpr uint8_t kNotFound = 0x84;

// Packs key characters into one code, first character in the top byte, so name(code("F0Ac")) gives
// "F0Ac" back; a longer key keeps only its last four characters, and an empty one gives 0.
uint32_t code(const std::string& key) {
    uint32_t value = 0;
    for (char c : key) value = value << 8 | static_cast<uint8_t>(c);
    return value;
}

// Inverse of code: always four characters, top byte first, including NUL characters for the zero
// bytes of a small code.
std::string name(uint32_t value) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>(value >> shift));
    return text;
}

// Lays out the float's bits low byte first, the same order readFloat uses to reassemble them.
std::vector<uint8_t> floatBytes(float value) {
    auto bits = std::bit_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

// One client connection speaking raw 80-byte records, as the IOKit stand-in does.
class SmcConnection {
public:
    // Throws when socket or connect fails. The five-second receive timeout turns a silent device
    // into a failed recv, so exchange throws "no reply" instead of hanging the test.
    explicit SmcConnection(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect to " + path);
        }
        timeval timeout{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~SmcConnection() { close(fd_); }

    csmc_command exchange(uint8_t command, const std::string& key, uint32_t dataSize = 0, uint32_t data32 = 0,
                          const std::vector<uint8_t>& bytes = {}) {
        // Zeroed first so unused fields and the tail of bytes go out as zeros; at most 32 payload
        // bytes are copied and any more are dropped.
        csmc_command request;
        std::memset(&request, 0, sizeof request);
        // An empty key sends code 0, as keyAt does, since its index travels in data32 instead.
        request.key = key.empty() ? 0 : code(key);
        request.command = command;
        request.data_size = dataSize;
        request.data32 = data32;
        if (!bytes.empty()) std::memcpy(request.bytes, bytes.data(), std::min<size_t>(bytes.size(), 32));
        if (send(fd_, &request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
            throw std::runtime_error("send failed");
        }
        csmc_command reply;
        size_t got = 0;
        // A stream socket may deliver the reply in pieces, so reading goes on until one whole
        // record has arrived; a closed or timed-out socket throws.
        while (got < sizeof reply) {
            ssize_t n = recv(fd_, reinterpret_cast<char*>(&reply) + got, sizeof reply - got, 0);
            if (n <= 0) throw std::runtime_error("no reply");
            got += static_cast<size_t>(n);
        }
        return reply;
    }

    csmc_command info(const std::string& key) { return exchange(CSMC_CMD_KEY_INFO, key); }
    // Key info then read, as the command layer does.
    csmc_command read(const std::string& key) {
        // When info fails, its own reply is returned so the caller sees that result code;
        // otherwise the read asks for exactly the size info reported.
        auto i = info(key);
        if (i.result != 0) return i;
        return exchange(CSMC_CMD_READ_KEY, key, i.data_size);
    }
    uint8_t write(const std::string& key, const std::vector<uint8_t>& bytes) {
        // The write is sized by key info too, so it announces the key's data_size whatever the
        // vector's length; only the result byte is returned.
        auto i = info(key);
        if (i.result != 0) return i.result;
        return exchange(CSMC_CMD_WRITE_KEY, key, i.data_size, 0, bytes).result;
    }
    csmc_command keyAt(uint32_t index) { return exchange(CSMC_CMD_KEY_AT_INDEX, "", 0, index); }

    // Expects a four-byte little-endian float; a failed read is flagged with the key, and the
    // reply bytes are decoded anyway.
    float readFloat(const std::string& key) {
        auto r = read(key);
        EXPECT_EQ(r.result, 0) << key;
        uint32_t bits = static_cast<uint32_t>(r.bytes[0]) | static_cast<uint32_t>(r.bytes[1]) << 8 |
                        static_cast<uint32_t>(r.bytes[2]) << 16 | static_cast<uint32_t>(r.bytes[3]) << 24;
        return std::bit_cast<float>(bits);
    }
    // Folds data_size bytes top byte first, so a two-byte reply of 0x00 0x02 gives 2; beyond four
    // bytes only the last four survive.
    uint32_t readBigEndian(const std::string& key) {
        auto r = read(key);
        EXPECT_EQ(r.result, 0) << key;
        uint32_t value = 0;
        for (uint32_t i = 0; i < r.data_size; ++i) value = value << 8 | r.bytes[i];
        return value;
    }

private:
    int fd_ = -1;
};

// Waits (bounded) for a condition that depends on wall time, such as the
// unlock delay.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // Polls every 20 ms and checks once more after the deadline, so a condition that turns true
    // right at the end still counts.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Each test gets its own temporary directory to root a VirtualDevice in.
class VsmcTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(VsmcTest, KeyInfoReadWriteAndResultCodes) {
    VirtualDevice device(dir.path());
    SmcConnection smc(device.socketPath());

    auto actual = smc.info("F0Ac");
    EXPECT_EQ(actual.result, 0);
    EXPECT_EQ(actual.data_size, 4u);
    EXPECT_EQ(name(actual.data_type), "flt ");
    // Bit 0x40 is clear for F0Ac, which refuses writes below, and set for the mode key, which
    // accepts them.
    EXPECT_EQ(actual.attributes & 0x40, 0);
    auto mode = smc.info("F0Md");
    EXPECT_EQ(name(mode.data_type), "ui8 ");
    EXPECT_EQ(mode.data_size, 1u);
    EXPECT_NE(mode.attributes & 0x40, 0);

    EXPECT_FLOAT_EQ(smc.readFloat("F0Mn"), 1200.0f);
    EXPECT_FLOAT_EQ(smc.readFloat("F0Mx"), 6000.0f);
    EXPECT_EQ(smc.readBigEndian("FNum"), 2u);

    // The target of an automatic fan belongs to the device's controller, so force it first.
    EXPECT_EQ(smc.write("F0Md", {1}), 0);
    EXPECT_EQ(smc.write("F0Tg", floatBytes(3000.0f)), 0);
    EXPECT_FLOAT_EQ(smc.readFloat("F0Tg"), 3000.0f);

    EXPECT_EQ(smc.write("F0Ac", floatBytes(100.0f)), 0x86) << "read-only key";
    // Asking to read two bytes of a four-byte key is refused even though the key exists.
    EXPECT_EQ(smc.exchange(CSMC_CMD_READ_KEY, "F0Ac", 2).result, 0x87) << "size mismatch";
    EXPECT_EQ(smc.exchange(7, "F0Ac").result, 0x82) << "unknown command";
    // An unknown key gives the same not-found code whatever the command.
    for (uint8_t command : {CSMC_CMD_KEY_INFO, CSMC_CMD_READ_KEY, CSMC_CMD_WRITE_KEY}) {
        EXPECT_EQ(smc.exchange(command, "ZZZZ", 4).result, kNotFound) << int(command);
    }
    // Keys the reader must pass over: an unknown type, and a key failing every read.
    EXPECT_EQ(name(smc.info("TH1a").data_type), "ioft");
    EXPECT_EQ(smc.info("TH1a").data_size, 8u);
    // Tp0D answers key info but its read fails with 0x85, until failure injection is cleared.
    EXPECT_EQ(smc.read("Tp0D").result, 0x85);
}

TEST_F(VsmcTest, KeyAtIndexWalksKeyCodeOrderUpToTheCount) {
    VirtualDevice device(dir.path());
    SmcConnection smc(device.socketPath());
    auto countInfo = smc.info("#KEY");
    EXPECT_EQ(name(countInfo.data_type), "ui32");
    // The key count is itself a key, read like any other.
    uint32_t count = smc.readBigEndian("#KEY");
    ASSERT_GT(count, 50u);

    std::vector<std::string> names;
    // Starting from 0 requires the first code to be above zero and each later one strictly above
    // the last, so codes are ascending with no duplicates.
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto reply = smc.keyAt(i);
        ASSERT_EQ(reply.result, 0) << i;
        EXPECT_GT(reply.key, previous) << "index " << i;
        previous = reply.key;
        names.push_back(name(reply.key));
        // Every enumerated key must also answer key info.
        EXPECT_EQ(smc.info(names.back()).result, 0) << names.back();
    }
    for (const char* key : {"#KEY", "FNum", "F0Md", "F1Tg", "Ftst", "TC0P", "Tp0j", "TJUN"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), key), names.end()) << key;
    }
    // Index count is one past the end, and a far larger index fails the same way rather than
    // wrapping.
    EXPECT_EQ(smc.keyAt(count).result, kNotFound);
    EXPECT_EQ(smc.keyAt(100000).result, kNotFound);
}

// One row of the profile table: what the profile exposes and whether forcing fan 0 through its
// mode key works; speedType and temperatureType are the type names of F0Tg and TC0P.
struct ProfileCase {
    const char* profile;
    uint32_t fans;
    const char* modeKey;   // the key that forces fan 0, or "" when none
    bool modeWriteAccepted;
    bool hasFtst;
    const char* speedType;
    const char* temperatureType;
};

TEST_F(VsmcTest, ProfilesDifferInModeControl) {
    const ProfileCase cases[] = {
        {"mode-keys", 2, "F0Md", true, true, "flt ", "flt "},
        {"ftst-unlock", 2, "F0md", false, true, "flt ", "flt "},
        {"locked-no-ftst", 2, "F0md", false, false, "flt ", "flt "},
        {"forced-mask", 3, "FS! ", true, false, "fpe2", "sp78"},
        {"fanless", 0, "", false, false, "", "flt "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        // A fresh root per profile, since a second device on the same socket is refused.
        TempDir root;
        VirtualDevice device(root.path(), c.profile);
        SmcConnection smc(device.socketPath());
        EXPECT_EQ(smc.readBigEndian("FNum"), c.fans);
        EXPECT_EQ(smc.info("Ftst").result == 0, c.hasFtst);
        EXPECT_EQ(name(smc.info("TC0P").data_type), c.temperatureType);
        // A fanless profile has no F0 keys at all, so the fan and mode checks are skipped.
        if (c.fans == 0) {
            EXPECT_EQ(smc.info("F0Ac").result, kNotFound);
            continue;
        }
        EXPECT_EQ(name(smc.info("F0Tg").data_type), c.speedType);
        // Only the profile's own mode key exists.
        for (const char* key : {"F0Md", "F0md", "FS! "}) {
            EXPECT_EQ(smc.info(key).result == 0, std::string(key) == c.modeKey) << key;
        }
        // "FS! " takes a two-byte mask, here with bit 0 set for fan 0; the other mode keys take a
        // single byte.
        std::vector<uint8_t> force = std::string(c.modeKey) == "FS! " ? std::vector<uint8_t>{0, 1}
                                                                        : std::vector<uint8_t>{1};
        uint8_t result = smc.write(c.modeKey, force);
        EXPECT_EQ(result == 0, c.modeWriteAccepted) << "result " << int(result);
        // The device's own status must agree with the result code: an accepted write forces the
        // fan, and a refused one leaves it unforced.
        EXPECT_EQ(device.ctl("status")["fans"][0]["forced"], c.modeWriteAccepted);
    }
}

TEST_F(VsmcTest, ThermalUnlockOutcomes) {
    VirtualDevice device(dir.path(), "ftst-unlock");
    SmcConnection smc(device.socketPath());
    const std::vector<uint8_t> one{1};

    // Locked: the mode key reads "system locked" and refuses writes.
    EXPECT_EQ(smc.readBigEndian("F0md"), 3u);
    // A refused write only has to give a nonzero code; which code is not checked.
    EXPECT_NE(smc.write("F0md", one), 0);

    struct Case {
        const char* behaviour;
        uint32_t modeAfterUnlock;  // what the mode key reads once unlocked
        bool acceptsWrite;
    };
    // Each behaviour starts from the locked state, and the loop body ends by locking again, so
    // every case begins the same way.
    for (const Case& c : {Case{"mode-zero", 0, true}, Case{"accept", 3, true}, Case{"never", 3, false}}) {
        SCOPED_TRACE(c.behaviour);
        // A long delay first, so "not yet" is certain; a zero delay then lets it happen.
        ASSERT_TRUE(device.ctl({"unlock", c.behaviour, "60"})["ok"]);
        // Writing 1 to Ftst requests the unlock; until the delay passes, the mode key still reads
        // 3 and refuses writes.
        ASSERT_EQ(smc.write("Ftst", one), 0);
        EXPECT_EQ(smc.readBigEndian("F0md"), 3u);
        EXPECT_NE(smc.write("F0md", one), 0);
        // The zero-delay control command reports whether the device is now unlocked, which is
        // false only for never.
        EXPECT_EQ(device.ctl({"unlock", c.behaviour, "0"})["unlocked"], c.acceptsWrite);
        // After the unlock, mode-zero makes the mode key read 0, while accept leaves it at 3 but
        // takes writes; never changes neither.
        EXPECT_EQ(smc.readBigEndian("F0md"), c.modeAfterUnlock);
        EXPECT_EQ(smc.write("F0md", one) == 0, c.acceptsWrite);
        EXPECT_EQ(device.ctl("status")["fans"][0]["forced"], c.acceptsWrite);
        // Lowering Ftst hands the fans back and locks the mode keys again.
        ASSERT_EQ(smc.write("Ftst", {0}), 0);
        EXPECT_EQ(smc.readBigEndian("F0md"), 3u);
        EXPECT_NE(smc.write("F0md", one), 0);
        EXPECT_EQ(device.ctl("status")["fans"][0]["forced"], false);
    }

    // The delay runs on the device's own clock.
    ASSERT_TRUE(device.ctl({"unlock", "mode-zero", "0.2"})["ok"]);
    ASSERT_EQ(smc.write("Ftst", one), 0);
    // With a 0.2 s delay the unlock happens on its own, so the test polls instead of issuing a
    // zero delay.
    EXPECT_TRUE(eventually([&] { return smc.readBigEndian("F0md") == 0; }));
    // Fan 1's mode key is writable too, so the unlock is not limited to fan 0.
    EXPECT_EQ(smc.write("F1md", one), 0);
}

TEST_F(VsmcTest, FailureInjectionAndPins) {
    VirtualDevice device(dir.path());
    SmcConnection smc(device.socketPath());

    ASSERT_TRUE(device.ctl("fail TC0P read 0x85")["ok"]);
    // A read failure leaves key info untouched, so read() gets past info and receives the injected
    // code from the read command.
    EXPECT_EQ(smc.info("TC0P").result, 0);
    EXPECT_EQ(smc.read("TC0P").result, 0x85);
    // Failures are set per key and per command; with info failing, read and write now stop at the
    // info step.
    ASSERT_TRUE(device.ctl("fail TC0P info 0x86")["ok"]);
    EXPECT_EQ(smc.info("TC0P").result, 0x86);
    ASSERT_TRUE(device.ctl("fail F0Tg write 0x87")["ok"]);
    EXPECT_EQ(smc.write("F0Tg", floatBytes(2000.0f)), 0x87);
    // unfail all drops every injected failure at once.
    ASSERT_TRUE(device.ctl("unfail all")["ok"]);
    EXPECT_EQ(smc.read("TC0P").result, 0);
    EXPECT_EQ(smc.write("F0Tg", floatBytes(2000.0f)), 0);
    EXPECT_EQ(smc.read("Tp0D").result, 0) << "unfail all clears the built-in failing key";

    // Pins: a decoded number in the key's type, raw bytes, and the key name
    // completed with spaces ("FS!" is "FS! ").
    ASSERT_TRUE(device.ctl("pin TC0P 99.5")["ok"]);
    EXPECT_FLOAT_EQ(smc.readFloat("TC0P"), 99.5f);
    ASSERT_TRUE(device.ctl("pin TB0T -0.5")["ok"]);
    auto battery = smc.read("TB0T");
    // Checked as raw bytes rather than through readFloat.
    EXPECT_EQ(battery.bytes[0], 0xFF);
    EXPECT_EQ(battery.bytes[1], 0x80);
    // pin-hex takes raw bytes in hex, so 14 is the byte 0x14, which reads back as 20.
    ASSERT_TRUE(device.ctl("pin-hex FNum 14")["ok"]);
    EXPECT_EQ(smc.readBigEndian("FNum"), 20u);
    // NaN can be pinned on a float key and comes back as NaN.
    ASSERT_TRUE(device.ctl("pin TC0P nan")["ok"]);
    EXPECT_TRUE(std::isnan(smc.readFloat("TC0P")));
    EXPECT_FALSE(device.ctl("pin TH1a 40")["ok"]) << "no codec for the unknown type";
    EXPECT_FALSE(device.ctl("pin ZZZZ 1")["ok"]);
    // A result code of 0 is refused as a failure code.
    EXPECT_FALSE(device.ctl("fail TC0P read 0")["ok"]);
    ASSERT_TRUE(device.ctl("unpin TC0P")["ok"]);
    // Unpinning hands the key back to the model, whose value is well below the pinned 99.5.
    EXPECT_LT(smc.readFloat("TC0P"), 90.0f);

    // reset undoes the pin-hex and restores Tp0D's failure, which unfail all had removed.
    ASSERT_TRUE(device.ctl("reset")["ok"]);
    EXPECT_EQ(smc.readBigEndian("FNum"), 2u);
    EXPECT_EQ(smc.read("Tp0D").result, 0x85) << "reset restores the profile's failing key";
}

TEST_F(VsmcTest, CommandLogRecordsEachCommandWithThePeerUid) {
    VirtualDevice device(dir.path());
    {
        // The connection closes at the end of this block, before the log is read.
        SmcConnection smc(device.socketPath());
        ASSERT_EQ(smc.write("F1Tg", floatBytes(2500.0f)), 0);
        smc.keyAt(3);
        smc.info("ZZZZ");
    }
    // Filtering on command 6 leaves only the write, not the key-info exchange that write() sends
    // first for the same key.
    auto writes = device.ctl("log key=F1Tg command=6")["entries"];
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0]["uid"], getuid());
    EXPECT_EQ(writes[0]["result"], 0);
    EXPECT_EQ(writes[0]["dataSize"], 4);
    EXPECT_EQ(writes[0]["bytes"], "00401c45");  // 2500.0f little-endian
    // Command 8 is the key-at-index request; its entry records the index asked for.
    auto index = device.ctl("log command=8")["entries"];
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0]["index"], 3);
    // Failed commands are logged too, with their result code.
    EXPECT_EQ(device.ctl("log key=ZZZZ")["entries"][0]["result"], kNotFound);

    // Acting as another user needs root; without it this part is skipped and only the log filters
    // and clearing are checked.
    if (geteuid() == 0) {
        // Another user's commands carry that user's uid; it may look but not change.
        passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        std::filesystem::permissions(dir.path(), std::filesystem::perms(0711));  // let them reach the sockets
        ProcessOptions asNobody = device.processOptions();
        asNobody.uid = nobody->pw_uid;
        asNobody.gid = nobody->pw_gid;
        // The child sets the group before the user, since it could no longer change its group
        // after setuid. It reports through its exit code and leaves with _exit, so the objects it
        // inherited from the parent are not unwound.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
            try {
                SmcConnection smc(device.socketPath());
                _exit(smc.info("FNum").result == 0 ? 0 : 4);
            } catch (...) {
                _exit(5);
            }
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        auto theirs = device.ctl("log uid=" + std::to_string(nobody->pw_uid))["entries"];
        // Exactly one entry for nobody: its key info on FNum.
        ASSERT_EQ(theirs.size(), 1u);
        EXPECT_EQ(theirs[0]["key"], "FNum");

        // Run as nobody, the control client may read status, but a change such as load is refused
        // with exit 1 and a permission message, and the load stays at 0.
        auto look = Process::run({VirtualDevice::programPath(), "ctl", "status"}, asNobody);
        ASSERT_TRUE(look.status && look.status->exitedWith(0)) << look.err;
        auto change = Process::run({VirtualDevice::programPath(), "ctl", "load", "1"}, asNobody);
        ASSERT_TRUE(change.status);
        EXPECT_TRUE(change.status->exitedWith(1));
        EXPECT_NE(change.out.find("permission denied"), std::string::npos) << change.out;
        EXPECT_EQ(device.ctl("status")["load"], 0.0);
    }

    ASSERT_TRUE(device.ctl("log-clear")["ok"]);
    EXPECT_TRUE(device.ctl("log")["entries"].empty());
    // An unknown filter name is rejected, not ignored.
    EXPECT_FALSE(device.ctl("log colour=red")["ok"]);
}

// AppleSMC takes writes from root only: another user must not force the fans
// around the daemon, however it reaches the device.
TEST_F(VsmcTest, OnlyRootOrTheDevicesOwnUserMayWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    VirtualDevice device(dir.path());
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0711));  // let them reach the sockets
    // Fan 0's target before the other user tries, so the test can show afterwards that it is
    // unchanged.
    const double target = device.ctl("status")["fans"][0]["target"];

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(3);
        try {
            SmcConnection smc(device.socketPath());
            // Reading must still work for another user; only writes are refused.
            if (smc.read("F0Tg").result != 0) _exit(4);
            const uint8_t modeResult = smc.write("F0Md", {1});
            const uint8_t targetResult = smc.write("F0Tg", floatBytes(5000.0f));
            _exit(modeResult == 0x86 && targetResult == 0x86 ? 0 : 5);
        } catch (...) {
            _exit(6);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no setuid, 4: read refused, 5: a write taken, 6: no device";

    const auto fan = device.ctl("status")["fans"][0];
    EXPECT_EQ(fan["mode"], 0);
    EXPECT_EQ(fan["target"], target);
    // Both refused writes, mode and target, are logged under nobody's uid.
    const auto refused = device.ctl("log command=6 uid=" + std::to_string(nobody->pw_uid))["entries"];
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0]["result"], 0x86);

    // The test process itself runs as root, so the same write goes through.
    SmcConnection root(device.socketPath());
    EXPECT_EQ(root.write("F0Md", {1}), 0);
    EXPECT_EQ(device.ctl("status")["fans"][0]["mode"], 1);
}

TEST_F(VsmcTest, ThermalModelDirections) {
    VirtualDevice device(dir.path());
    SmcConnection smc(device.socketPath());

    // Load heats.
    float idle = smc.readFloat("TC0P");
    ASSERT_TRUE(device.ctl("load 1")["ok"]);
    device.ctl("tick 50");
    float loaded = smc.readFloat("TC0P");
    EXPECT_GT(loaded, idle + 10.0f);

    // Fan 1 stays automatic and follows the device's controller upwards.
    EXPECT_GT(smc.readFloat("F1Tg"), 1300.0f);
    device.ctl("tick 100");
    // After longer, the automatic fan's actual speed sits within 25 of its target.
    EXPECT_NEAR(smc.readFloat("F1Ac"), smc.readFloat("F1Tg"), 25.0f);

    // A forced fan ramps to its own target and stays there.
    ASSERT_EQ(smc.write("F0Md", {1}), 0);
    ASSERT_EQ(smc.write("F0Tg", floatBytes(6000.0f)), 0);
    device.ctl("tick 1");
    // After one tick the forced fan is still short of 6000, so its speed ramps rather than jumps.
    float ramping = smc.readFloat("F0Ac");
    EXPECT_LT(ramping, 6000.0f);
    device.ctl("tick 100");
    EXPECT_FLOAT_EQ(smc.readFloat("F0Ac"), 6000.0f);
    EXPECT_FLOAT_EQ(smc.readFloat("F0Tg"), 6000.0f);

    // More airflow and no load cool it down; the automatic fan winds down.
    float hot = smc.readFloat("TC0P");
    ASSERT_TRUE(device.ctl("load 0")["ok"]);
    device.ctl("tick 300");
    EXPECT_LT(smc.readFloat("TC0P"), hot - 10.0f);
    // The automatic fan falls to 1300, while the forced one holds 6000 even though the part is
    // cooler.
    EXPECT_FLOAT_EQ(smc.readFloat("F1Ac"), 1300.0f);
    EXPECT_FLOAT_EQ(smc.readFloat("F0Ac"), 6000.0f);

    // Back to automatic.
    ASSERT_EQ(smc.write("F0Md", {0}), 0);
    device.ctl("tick 100");
    // Back in automatic with no load, fan 0 settles at 1200, the F0Mn value the first test reads.
    EXPECT_FLOAT_EQ(smc.readFloat("F0Ac"), 1200.0f);
    // Load values above 1 are refused.
    EXPECT_FALSE(device.ctl("load 2")["ok"]);
}

TEST_F(VsmcTest, ForcedMaskRampsOnlyTheMaskedFan) {
    VirtualDevice device(dir.path(), "forced-mask");
    SmcConnection smc(device.socketPath());
    ASSERT_EQ(smc.write("FS! ", {0x00, 0x02}), 0);  // force fan 1
    ASSERT_EQ(smc.write("F1Tg", {0x3E, 0x80}), 0);  // 4000 RPM in fpe2
    device.ctl("tick 100");
    // fpe2 holds RPM times four, so 0x3E80 = 16000 = 4000 × 4; the unforced fan 0 reads 1000 RPM
    // in the same encoding.
    EXPECT_EQ(smc.readBigEndian("F1Ac"), 4000u * 4);
    EXPECT_EQ(smc.readBigEndian("F0Ac"), 1000u * 4);
    // The mask reads back as 2, bit 1 alone, and status agrees below.
    EXPECT_EQ(smc.readBigEndian("FS! "), 2u);
    auto status = device.ctl("status");
    EXPECT_EQ(status["mask"], 2);
    EXPECT_EQ(status["fans"][1]["forced"], true);
    EXPECT_EQ(status["fans"][0]["forced"], false);
}

TEST_F(VsmcTest, ServesSeveralClientsAtOnce) {
    VirtualDevice device(dir.path());
    SmcConnection first(device.socketPath());
    SmcConnection second(device.socketPath());
    // A write on one connection is seen on the other: one shared key table.
    ASSERT_EQ(first.write("F0Md", {1}), 0);
    EXPECT_EQ(second.readBigEndian("F0Md"), 1u);
    ASSERT_EQ(second.write("F1Md", {1}), 0);
    ASSERT_EQ(first.write("F0Tg", floatBytes(2222.0f)), 0);
    EXPECT_FLOAT_EQ(second.readFloat("F0Tg"), 2222.0f);

    // Counts every failed write, failed read, or reply carrying another key, which would mean
    // replies crossed between connections.
    std::atomic<int> bad{0};
    auto worker = [&](const std::string& key, float value) {
        SmcConnection smc(device.socketPath());
        for (int i = 0; i < 200; ++i) {
            if (smc.write(key, floatBytes(value)) != 0) ++bad;
            // Each worker reads its own fan's minimum key, F0Mn or F1Mn, built from the fan digit
            // of its target key.
            auto reply = smc.read("F" + key.substr(1, 1) + "Mn");
            if (reply.result != 0 || reply.key != code("F" + key.substr(1, 1) + "Mn")) ++bad;
        }
    };
    std::thread a(worker, "F0Tg", 3000.0f);
    std::thread b(worker, "F1Tg", 3500.0f);
    a.join();
    b.join();
    EXPECT_EQ(bad, 0);
    EXPECT_FLOAT_EQ(first.readFloat("F1Tg"), 3500.0f);
    // 403 writes: the three above plus 200 from each of the two workers; the key-info exchanges
    // are not command 6.
    EXPECT_EQ(device.ctl("log command=6")["entries"].size(), 403u);
}

TEST_F(VsmcTest, HidServicesListPinAddRemove) {
    VirtualDevice device(dir.path());
    auto services = device.ctl("hid")["services"];
    ASSERT_GE(services.size(), 10u);
    // The list must hold each odd case a reader meets: a numeric product, no product, no reading
    // at all, and a NaN reading sent as the string "nan".
    bool sawNumberProduct = false, sawNoProduct = false, sawNoEvent = false, sawNaN = false;
    for (const auto& service : services) {
        if (!service.contains("product")) sawNoProduct = true;
        else if (service["product"].is_number()) sawNumberProduct = true;
        if (service["celsius"].is_null()) sawNoEvent = true;
        if (service["celsius"] == "nan") sawNaN = true;
    }
    EXPECT_TRUE(sawNumberProduct && sawNoProduct && sawNoEvent && sawNaN);
    EXPECT_EQ(services[0]["product"], "PMU tdie1");
    EXPECT_EQ(services[0]["usagePage"], 0xFF00);
    EXPECT_EQ(services[0]["usage"], 5);

    // Service id 1 is the first entry; pinning none makes its reading null, and unpinning brings a
    // number back.
    ASSERT_TRUE(device.ctl("hid-pin 1 77.25")["ok"]);
    EXPECT_EQ(device.ctl("hid")["services"][0]["celsius"], 77.25);
    ASSERT_TRUE(device.ctl("hid-pin 1 none")["ok"]);
    EXPECT_TRUE(device.ctl("hid")["services"][0]["celsius"].is_null());
    ASSERT_TRUE(device.ctl("hid-unpin 1")["ok"]);
    EXPECT_TRUE(device.ctl("hid")["services"][0]["celsius"].is_number());

    // hid-add appends a service and returns its id, which hid-remove takes; an unknown id such as
    // 999 is refused.
    auto added = device.ctl({"hid-add", "SSD NAND temp", "55"});
    ASSERT_TRUE(added["ok"]);
    auto after = device.ctl("hid")["services"];
    ASSERT_EQ(after.size(), services.size() + 1);
    EXPECT_EQ(after.back()["product"], "SSD NAND temp");
    EXPECT_EQ(after.back()["celsius"], 55.0);
    ASSERT_TRUE(device.ctl({"hid-remove", std::to_string(added["id"].get<int>())})["ok"]);
    EXPECT_EQ(device.ctl("hid")["services"].size(), services.size());
    EXPECT_FALSE(device.ctl("hid-remove 999")["ok"]);
}

TEST_F(VsmcTest, StopsCleanlyAndRefusesASecondDeviceOnItsSocket) {
    VirtualDevice device(dir.path(), "fanless");
    // A second device with the same options finds the socket taken and exits 1, while the first
    // keeps running.
    auto second = Process::run({VirtualDevice::programPath()}, device.processOptions());
    ASSERT_TRUE(second.status);
    EXPECT_TRUE(second.status->exitedWith(1)) << second.err;
    EXPECT_TRUE(device.running());

    SmcConnection idle(device.socketPath());  // an open client must not hold up the stop
    // The stop must give exit 0 and remove both the SMC socket and the control socket.
    auto status = device.stop();
    EXPECT_TRUE(status.exitedWith(0)) << "signal " << status.signal;
    EXPECT_FALSE(std::filesystem::exists(device.socketPath()));
    EXPECT_FALSE(std::filesystem::exists(device.controlPath()));
}

TEST_F(VsmcTest, CommandLineHelpProfilesAndControlClient) {
    auto help = Process::run({VirtualDevice::programPath(), "--help"});
    ASSERT_TRUE(help.status && help.status->exitedWith(0));
    for (const char* word : {"mode-keys", "ftst-unlock", "locked-no-ftst", "forced-mask", "fanless", "pin-hex",
                             "hid-add", "log-clear", "unlock"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    auto unknown = Process::run({VirtualDevice::programPath(), "--profile", "toaster"});
    ASSERT_TRUE(unknown.status);
    // An unknown profile gives exit 2, which differs from the exit 1 of a failed control command
    // below.
    EXPECT_TRUE(unknown.status->exitedWith(2));

    VirtualDevice device(dir.path(), "forced-mask");
    ProcessOptions env = device.processOptions();
    // The ctl client prints the reply JSON on stdout; an unknown control command still gets JSON
    // with ok false, and exit 1.
    auto status = Process::run({VirtualDevice::programPath(), "ctl", "status"}, env);
    ASSERT_TRUE(status.status && status.status->exitedWith(0)) << status.err;
    EXPECT_EQ(nlohmann::json::parse(status.out)["profile"], "forced-mask");
    auto bad = Process::run({VirtualDevice::programPath(), "ctl", "frobnicate"}, env);
    ASSERT_TRUE(bad.status);
    EXPECT_TRUE(bad.status->exitedWith(1));
    EXPECT_EQ(nlohmann::json::parse(bad.out)["ok"], false);
}

}  // namespace
}  // namespace kelvane::test
