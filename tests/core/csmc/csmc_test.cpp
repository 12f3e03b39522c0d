/*
 * Unit tests of the C SMC layer against an in-process RecordingDevice, inspecting every record the
 * layer sends. Each Csmc test points KELVANE_ROOT at a fresh temporary root, fills a three-key
 * table and opens a connection in SetUp; TearDown expects the close to succeed. The checks cover
 * command order (key info 9 before read 5 or write 6, index 8 on its own), zero bytes in every
 * unused field, argument errors rejected before anything is sent, and how the result byte and
 * kernel status are reported.
 */
#include "csmc/csmc.h"

#include <CoreFoundation/kelvane_cf_test.h>
#include <IOKit/iokit_test_device.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "RecordingDevice.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

// F0Tg is a 4-byte float key, "FS! " a 1-byte key, LONG a 40-byte key longer than the 32-byte data
// area, and NONE absent from every table.
const uint32_t kKeyFan = fourCC("F0Tg");
const uint32_t kKeyByte = fourCC("FS! ");
const uint32_t kKeyLong = fourCC("LONG");
const uint32_t kKeyMissing = fourCC("NONE");
const uint32_t kTypeFlt = fourCC("flt ");

// Every reserved byte, and every field a command does not set, is zero.
void expectClean(const Record& record, uint8_t command, uint32_t key, uint32_t dataSize, uint32_t data32,
                 const std::vector<uint8_t>& bytes) {
    // The checks on single fields come first so a mismatch names the field. The final whole-record
    // compare then catches any other non-zero byte.
    SCOPED_TRACE(testing::Message() << "command " << int(command));
    EXPECT_EQ(record[42], command);
    EXPECT_EQ(get32(record, 0), key);
    EXPECT_EQ(get32(record, 28), dataSize);
    EXPECT_EQ(get32(record, 44), data32);
    // Builds the expected record from zeros, copying in only the key, data size, argument and
    // command already checked above plus the leading data bytes.
    Record expected{};
    for (size_t i = 0; i < 4; ++i) expected[i] = record[i];
    for (size_t i = 28; i < 32; ++i) expected[i] = record[i];
    for (size_t i = 44; i < 48; ++i) expected[i] = record[i];
    expected[42] = command;
    std::copy(bytes.begin(), bytes.end(), expected.begin() + 48);
    EXPECT_EQ(record, expected);
}

class Csmc : public testing::Test {
protected:
    // LONG's bytes are 1 to 40, so any cut at 32 bytes is visible byte by byte.
    void SetUp() override {
        device.keys[kKeyFan] = {4, kTypeFlt, 0xd4, {0x00, 0x80, 0x3b, 0x45}};
        device.keys[kKeyByte] = {1, fourCC("ui8 "), 0x10, {0x01}};
        std::vector<uint8_t> longValue(40);
        for (size_t i = 0; i < longValue.size(); ++i) longValue[i] = static_cast<uint8_t>(i + 1);
        device.keys[kKeyLong] = {40, fourCC("ch8*"), 0x90, longValue};
        connection = csmc_open();
        ASSERT_NE(connection, 0u);
    }
    void TearDown() override { EXPECT_EQ(csmc_close(connection), 0); }

    // Members are built in declaration order: `env` needs `root`'s path, and `device` must be
    // installed before SetUp calls csmc_open.
    TempDir root;
    ScopedEnv env{"KELVANE_ROOT", root.path().string()};
    RecordingDevice device;
    io_connect_t connection = 0;
};

TEST(CsmcOpen, NoDeviceGivesZeroAndLeaksNothing) {
    TempDir root;
    ScopedEnv env("KELVANE_ROOT", root.path().string());
    // Baseline counts of open IOKit objects and live CoreFoundation objects. A failed open must
    // leave both unchanged.
    const size_t objects = kelvane_iokit_open_objects();
    const size_t cfObjects = kelvane_cf_live_objects();
    EXPECT_EQ(csmc_open(), 0u);
    EXPECT_EQ(kelvane_iokit_open_objects(), objects);
    EXPECT_EQ(kelvane_cf_live_objects(), cfObjects);
}

TEST(CsmcOpen, OpensReleasesTheServiceAndCloses) {
    TempDir root;
    ScopedEnv env("KELVANE_ROOT", root.path().string());
    RecordingDevice device;
    const size_t objects = kelvane_iokit_open_objects();
    const size_t cfObjects = kelvane_cf_live_objects();
    io_connect_t connection = csmc_open();
    ASSERT_NE(connection, 0u);
    // One extra object, the connection, must remain; any service object used to find the device
    // must already be released.
    EXPECT_EQ(kelvane_iokit_open_objects(), objects + 1);  // the connection only
    EXPECT_EQ(kelvane_cf_live_objects(), cfObjects);
    EXPECT_EQ(csmc_close(connection), 0);
    EXPECT_EQ(kelvane_iokit_open_objects(), objects);
    // A second close reaches IOKit and reports its status.
    EXPECT_EQ(csmc_close(connection), kIOReturnNotOpen);
    // Opening and closing must send no command records.
    EXPECT_TRUE(device.received.empty());
}

TEST(CsmcOpen, CloseOfZeroCallsNothing) {
    // IOServiceClose(0) would fail; a zero connection must not get that far.
    EXPECT_EQ(csmc_close(0), 0);
}

// Writes must zero-pad short data and cut long data to the key's size, sending key info then
// write. For example, 2 bytes to F0Tg (size 4) become 12 34 00 00. LONG is sent with data size 40
// but only the 32 bytes that fit in the record.
TEST_F(Csmc, WriteFillsOrCutsToTheKeySize) {
    struct Case {
        uint32_t key;
        std::vector<uint8_t> data;
        uint32_t keySize;
        std::vector<uint8_t> sent;
    };
    std::vector<uint8_t> full(32);
    for (size_t i = 0; i < full.size(); ++i) full[i] = static_cast<uint8_t>(0xa0 + i);
    device.keys[fourCC("FULL")] = {32, fourCC("ch8*"), 0, {}};
    const Case cases[] = {
        {kKeyFan, {0x12, 0x34}, 4, {0x12, 0x34, 0x00, 0x00}},
        {kKeyByte, {0x09, 0x08, 0x07, 0x06}, 1, {0x09}},
        {kKeyFan, {1, 2, 3, 4}, 4, {1, 2, 3, 4}},
        {fourCC("FULL"), full, 32, full},
        {kKeyLong, full, 40, full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.data.size() << " to size " << c.keySize);
        // Both logs are cleared per case, so received[0] and [1] are this case's key info and
        // write.
        device.received.clear();
        device.written.clear();
        uint8_t result = 0xff;
        EXPECT_EQ(csmc_write_key(connection, c.key, c.data.data(), static_cast<uint32_t>(c.data.size()), &result), 0);
        EXPECT_EQ(result, 0);
        ASSERT_EQ(device.received.size(), 2u);
        expectClean(device.received[0], 9, c.key, 0, 0, {});
        std::vector<uint8_t> sent = c.sent;
        // A record carries at most 32 data bytes; this cut only matters if a case's expected bytes
        // were longer.
        sent.resize(std::min<size_t>(sent.size(), 32));
        expectClean(device.received[1], 6, c.key, c.keySize, 0, sent);
    }
}

// The calls run as the array is built. Every one must return -1, send nothing and leave `result`
// at its 0x5a sentinel.
TEST_F(Csmc, ArgumentErrorsSendNothing) {
    const uint8_t data[33] = {1};
    uint8_t result = 0x5a;
    csmc_value value;
    csmc_key_info info;
    uint32_t key = 0;
    struct Case {
        const char* what;
        int32_t status;
    };
    const Case cases[] = {
        {"write length 0", csmc_write_key(connection, kKeyFan, data, 0, &result)},
        {"write length 33", csmc_write_key(connection, kKeyFan, data, 33, &result)},
        {"write without data", csmc_write_key(connection, kKeyFan, nullptr, 4, &result)},
        {"write on zero connection", csmc_write_key(0, kKeyFan, data, 4, &result)},
        {"read without output", csmc_read_key(connection, kKeyFan, nullptr)},
        {"read on zero connection", csmc_read_key(0, kKeyFan, &value)},
        {"key info without output", csmc_get_key_info(connection, kKeyFan, nullptr, &result)},
        {"key info on zero connection", csmc_get_key_info(0, kKeyFan, &info, &result)},
        {"index without output", csmc_get_key_at_index(connection, 0, nullptr, &result)},
        {"index on zero connection", csmc_get_key_at_index(0, 0, &key, &result)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, -1) << c.what;
    EXPECT_TRUE(device.received.empty());
    EXPECT_EQ(result, 0x5a);
}

TEST_F(Csmc, ReadCopiesAtMost32BytesAndReportsTheKeyInfoSize) {
    csmc_value value;
    std::memset(&value, 0xee, sizeof value);
    ASSERT_EQ(csmc_read_key(connection, kKeyLong, &value), 0);
    // The device answers reads with readReplySize, so 40 shows the size comes from key info. The
    // read record also carries data size 40.
    EXPECT_EQ(value.data_size, 40u);  // not the reply's own data_size
    EXPECT_EQ(value.data_type, fourCC("ch8*"));
    EXPECT_EQ(value.attributes, 0x90);
    EXPECT_EQ(value.result, 0);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(value.bytes[i], i + 1) << i;
    ASSERT_EQ(device.received.size(), 2u);
    expectClean(device.received[0], 9, kKeyLong, 0, 0, {});
    expectClean(device.received[1], 5, kKeyLong, 40, 0, {});
}

TEST_F(Csmc, ReadOfAShortKeyClearsTheRestOfTheValue) {
    csmc_value value;
    // Filling with 0xee means the zero bytes after the first four prove the read cleared them.
    std::memset(&value, 0xee, sizeof value);
    ASSERT_EQ(csmc_read_key(connection, kKeyFan, &value), 0);
    EXPECT_EQ(value.data_size, 4u);
    EXPECT_EQ(value.data_type, kTypeFlt);
    EXPECT_EQ(value.attributes, 0xd4);
    const uint8_t expected[32] = {0x00, 0x80, 0x3b, 0x45};
    EXPECT_EQ(std::memcmp(value.bytes, expected, 32), 0);
}

TEST_F(Csmc, KeyInfoReportsTheKeyAndItsResult) {
    csmc_key_info info{};
    uint8_t result = 0xff;
    ASSERT_EQ(csmc_get_key_info(connection, kKeyFan, &info, &result), 0);
    EXPECT_EQ(info.data_size, 4u);
    EXPECT_EQ(info.data_type, kTypeFlt);
    EXPECT_EQ(info.attributes, 0xd4);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(device.received.size(), 1u);
    expectClean(device.received[0], 9, kKeyFan, 0, 0, {});
    // The result pointer is optional.
    EXPECT_EQ(csmc_get_key_info(connection, kKeyFan, &info, nullptr), 0);
}

// For an unknown key, each function must stop after the key info command, return -2 and report
// 0x84. Reads must also clear the whole value.
TEST_F(Csmc, MissingKeyStopsAfterKeyInfo) {
    csmc_value value;
    std::memset(&value, 0xee, sizeof value);
    EXPECT_EQ(csmc_read_key(connection, kKeyMissing, &value), -2);
    EXPECT_EQ(value.result, 0x84);
    EXPECT_EQ(value.data_size, 0u);
    EXPECT_EQ(value.data_type, 0u);
    EXPECT_TRUE(std::all_of(value.bytes, value.bytes + 32, [](uint8_t b) { return b == 0; }));
    ASSERT_EQ(device.received.size(), 1u);
    EXPECT_EQ(device.received[0][42], 9);

    device.received.clear();
    const uint8_t data[2] = {1, 2};
    uint8_t result = 0;
    EXPECT_EQ(csmc_write_key(connection, kKeyMissing, data, 2, &result), -2);
    EXPECT_EQ(result, 0x84);
    ASSERT_EQ(device.received.size(), 1u);
    EXPECT_EQ(device.received[0][42], 9);

    csmc_key_info info{7, 7, 7};
    result = 0;
    EXPECT_EQ(csmc_get_key_info(connection, kKeyMissing, &info, &result), -2);
    EXPECT_EQ(result, 0x84);
    EXPECT_EQ(info.data_size, 7u);  // left alone on failure
}

// Here key info succeeds and the read or write command fails. The failing command's own result
// byte must be reported, and a refused write must not reach `written`.
TEST_F(Csmc, SecondCommandFailureCarriesItsResult) {
    device.keys[kKeyFan].readResult = 0x85;
    device.keys[kKeyFan].writeResult = 0x86;
    csmc_value value;
    std::memset(&value, 0xee, sizeof value);
    EXPECT_EQ(csmc_read_key(connection, kKeyFan, &value), -2);
    EXPECT_EQ(value.result, 0x85);
    EXPECT_EQ(value.data_size, 0u);
    EXPECT_EQ(value.bytes[0], 0);

    const uint8_t data[4] = {1, 2, 3, 4};
    uint8_t result = 0;
    EXPECT_EQ(csmc_write_key(connection, kKeyFan, data, 4, &result), -2);
    EXPECT_EQ(result, 0x86);
    EXPECT_TRUE(device.written.empty());
    EXPECT_EQ(csmc_write_key(connection, kKeyFan, data, 4, nullptr), -2);
}

// `failingCall` is the position of the failed record within one function call, and `callsSent`
// shows that nothing further is sent after a failure.
TEST_F(Csmc, KernelStatusPassesThroughWithTheResultByte) {
    // Each function, failing at each of its commands: the kernel status wins
    // over the result byte, which is still reported.
    enum Function { keyInfo, read, write, keyAtIndex };
    struct Case {
        Function function;
        size_t failingCall;
        size_t callsSent;
    };
    const Case cases[] = {
        {keyInfo, 0, 1}, {read, 0, 1}, {read, 1, 2}, {write, 0, 1}, {write, 1, 2}, {keyAtIndex, 0, 1},
    };
    const kern_return_t status = kIOReturnNotResponding;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << c.function << " failing call " << c.failingCall);
        device.received.clear();
        // `failCall` compares against received.size(), which was just cleared. The index therefore
        // counts this case's records from 0, and each case replaces the previous setting.
        device.failCall(c.failingCall, status, 0x33);
        uint8_t result = 0;
        csmc_value value;
        csmc_key_info info;
        uint32_t key = 0;
        const uint8_t data[4] = {1, 2, 3, 4};
        int32_t returned = 0;
        switch (c.function) {
            case keyInfo: returned = csmc_get_key_info(connection, kKeyFan, &info, &result); break;
            case read:
                returned = csmc_read_key(connection, kKeyFan, &value);
                // The read reports its result byte inside the value instead of through a pointer.
                result = value.result;
                break;
            case write: returned = csmc_write_key(connection, kKeyFan, data, 4, &result); break;
            case keyAtIndex: returned = csmc_get_key_at_index(connection, 0, &key, &result); break;
        }
        EXPECT_EQ(returned, status);
        EXPECT_EQ(result, 0x33);
        EXPECT_EQ(device.received.size(), c.callsSent);
        // `key` is only written by the index case, and it must stay 0 when that call fails.
        EXPECT_EQ(key, 0u);
    }
}

// Walks indexes until one fails. Past the table's end it must give -2 and 0x84 and leave the key
// untouched. Numeric order puts F0Tg before "FS! " (0x30 < 0x53) and both before LONG (0x46 <
// 0x4c).
TEST_F(Csmc, KeyAtIndexWalksTheTableInKeyOrder) {
    std::vector<uint32_t> keys;
    for (uint32_t index = 0;; ++index) {
        uint32_t key = 0xffffffff;
        uint8_t result = 0xff;
        int32_t status = csmc_get_key_at_index(connection, index, &key, &result);
        if (status != 0) {
            EXPECT_EQ(status, -2);
            EXPECT_EQ(result, 0x84);
            EXPECT_EQ(key, 0xffffffffu);
            break;
        }
        EXPECT_EQ(result, 0);
        keys.push_back(key);
        // An index command carries no key and no data size; the index travels in the 32-bit
        // argument at offset 44.
        expectClean(device.received.back(), 8, 0, 0, index, {});
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{kKeyFan, kKeyByte, kKeyLong}));
}

}  // namespace
}  // namespace kelvane::test
