// Key types and key sets no virtual-device profile has (float mode keys and
// fan counts, a two-byte integer target, several mode keys for one fan),
// served by a small in-process device.
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <IOKit/iokit_test_device.h>
#include <gtest/gtest.h>

#include "csmc/csmc.h"
#include "smc/SMCClient.hpp"
#include "smc/SMCCodec.hpp"

namespace kelvane {
namespace {

using Bytes = std::vector<uint8_t>;

// This goes through the codec, which clamps values; rawFloat instead stores a single's exact bits
// in little-endian order, so negatives, NaN, infinity and huge values reach the client unchanged.
Bytes floatBytes(double v) { return SMCCodec::encodeRPM(v, SMCValueFormat::Kind::float32); }
Bytes rawFloat(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

// Stands in for the SMC device by installing a callback that answers each 80-byte command from an
// in-memory key map. Copying is deleted because the installed context is this object's address.
class FakeSmc {
public:
    struct Key {
        std::string type;
        Bytes bytes;
    };

    FakeSmc(const FakeSmc&) = delete;
    FakeSmc& operator=(const FakeSmc&) = delete;
    FakeSmc() { kelvane_iokit_install_device(&FakeSmc::call, this); }
    // Clears the installed device, so later code is not left with a callback that points at a
    // destroyed object.
    ~FakeSmc() { kelvane_iokit_install_device(nullptr, nullptr); }

    void erase(const std::string& name) { keys_.erase(SMCCodec::toFourCC(name)); }
    // Replaces both the type and the bytes; the byte count becomes the key's reported size and the
    // limit for later writes.
    void set(const std::string& name, const std::string& type, Bytes bytes) { keys_[SMCCodec::toFourCC(name)] = {type, bytes}; }

    // A machine with one fan: float speeds and mode key.
    void oneFan(const std::string& targetType = "flt ") {
        set("FNum", "ui8 ", {1});
        set("F0Ac", "flt ", floatBytes(1500));
        set("F0Mn", "flt ", floatBytes(1200));
        set("F0Mx", "flt ", floatBytes(6000));
        set("F0Tg", targetType, targetType == "ui16" ? Bytes{0x05, 0xDC} : floatBytes(1500));
        set("F0Md", "flt ", floatBytes(0));
    }

    // Names of the keys written, in order, so tests can check that reads write nothing and that
    // writes come in the expected sequence.
    std::vector<std::string> writes;

private:
    // Returns 0 for every command and reports failure through the result field. A missing key gets
    // key-not-found. Index lookups fall through to the final branch and also get key-not-found, so
    // this device offers no key enumeration.
    static kern_return_t call(void* context, const uint8_t input[80], uint8_t output[80]) {
        auto* self = static_cast<FakeSmc*>(context);
        csmc_command in;
        csmc_command out{};
        std::memcpy(&in, input, sizeof in);
        const auto found = self->keys_.find(in.key);
        if (found == self->keys_.end() && in.command != CSMC_CMD_KEY_AT_INDEX) {
            out.result = CSMC_RESULT_KEY_NOT_FOUND;
        } else if (in.command == CSMC_CMD_KEY_INFO) {
            out.data_size = static_cast<uint32_t>(found->second.bytes.size());
            out.data_type = SMCCodec::toFourCC(found->second.type);
        } else if (in.command == CSMC_CMD_READ_KEY) {
            std::memcpy(out.bytes, found->second.bytes.data(), found->second.bytes.size());
        } else if (in.command == CSMC_CMD_WRITE_KEY) {
            // Copies only as many bytes as the stored value holds, so a write keeps the key's size
            // and type.
            found->second.bytes.assign(in.bytes, in.bytes + found->second.bytes.size());
            self->writes.push_back(SMCCodec::fromFourCC(in.key));
        } else {
            out.result = CSMC_RESULT_KEY_NOT_FOUND;
        }
        std::memcpy(output, &out, sizeof out);
        return 0;
    }

    std::map<uint32_t, Key> keys_;
};

TEST(OddValuesTest, FloatModeValuesAreTruncatedWithinRange) {
    FakeSmc smc;
    smc.oneFan();
    SMCClient client;
    const struct {
        double value;
        FanMode mode;
    } cases[] = {
        {1.9, FanMode::manual},   {2, FanMode::legacyForced}, {-0.5, FanMode::auto_},   {-1, FanMode::unknown},
        {10.5, FanMode::unknown}, {3e38, FanMode::unknown},  {-3e38, FanMode::unknown}, {7, FanMode::unknown},
    };
    // Mode floats are cut toward zero before mapping, so 1.9 reads as manual and -0.5 as auto.
    // Values of -1, 7, 10.5 and ±3e38 fall outside the known modes and read as unknown.
    for (const auto& c : cases) {
        smc.set("F0Md", "flt ", rawFloat(static_cast<float>(c.value)));
        EXPECT_EQ(client.readFans().at(0).mode, c.mode) << c.value;
    }
    // Reading modes must not write anything back.
    EXPECT_TRUE(smc.writes.empty());
}

TEST(OddValuesTest, FloatFanCounts) {
    FakeSmc smc;
    SMCClient client;
    const struct {
        Bytes bytes;
        int count;
    } cases[] = {
        {rawFloat(2.9f), 2}, {rawFloat(20), 16}, {rawFloat(3e38f), 16}, {rawFloat(-4), 0},
        {rawFloat(std::numeric_limits<float>::quiet_NaN()), 0}, {rawFloat(std::numeric_limits<float>::infinity()), 0},
    };
    // Fan counts read from a float are truncated and capped at 16, so 2.9 gives 2 and 20 gives 16.
    // Negative values give 0, as do non-finite ones, which the codec does not decode.
    for (const auto& c : cases) {
        smc.set("FNum", "flt ", c.bytes);
        EXPECT_EQ(client.fanCount(), c.count);
    }
}

// A mask value that is no mask tells nothing of the fans, as one that cannot
// be read: their mode is unknown, never automatic.
TEST(OddValuesTest, WildMaskValuesLeaveTheModesUnknown) {
    FakeSmc smc;
    smc.oneFan();
    smc.erase("F0Md");  // no per-fan mode key: the mask decides
    SMCClient client;
    const struct {
        float value;
        FanMode mode;
    } cases[] = {
        {1, FanMode::manual}, {1.5f, FanMode::manual}, {65535, FanMode::manual},
        {65537, FanMode::unknown}, {3e38f, FanMode::unknown}, {-1, FanMode::unknown},
        {std::numeric_limits<float>::quiet_NaN(), FanMode::unknown},
    };
    // The mask value is truncated (1.5 acts as 1), and masks such as 1 and 65535 read as manual.
    // Values of 65537, 3e38, negatives and NaN leave the mode unknown.
    for (const auto& c : cases) {
        smc.set("FS! ", "flt ", rawFloat(c.value));
        const auto fans = client.readFans();
        ASSERT_EQ(fans.size(), 1u);
        // The mask key is reported as the fan's mode key.
        EXPECT_EQ(fans[0].modeKey, "FS! ");
        EXPECT_EQ(fans[0].mode, c.mode) << c.value;
    }
}

TEST(OddValuesTest, ModeKeyCandidatesAreTriedInOrder) {
    const struct {
        std::vector<std::string> present;
        const char* chosen;
    } cases[] = {
        {{"F0Md", "F0md", "FS! "}, "F0Md"},
        {{"F0md", "FS! "}, "F0md"},
        {{"FS! "}, "FS! "},
        {{}, "F0md"},  // none: the lower-case name is assumed
    };
    for (const auto& c : cases) {
        // Each case gets a new device, so keys erased or added in one case do not carry over.
        FakeSmc smc;
        smc.oneFan();
        smc.erase("F0Md");
        for (const std::string& key : c.present) {
            // The mask key gets a two-byte type and the per-fan keys a one-byte type; only whether
            // a key is present matters for the choice.
            if (key == "FS! ") smc.set(key, "ui16", {0, 0});
            else smc.set(key, "ui8 ", {0});
        }
        SMCClient client;  // a fresh mode-key cache
        const auto fans = client.readFans();
        ASSERT_EQ(fans.size(), 1u);
        EXPECT_EQ(fans[0].modeKey, c.chosen) << c.present.size() << " candidates";
    }
}

TEST(OddValuesTest, ModeKeyReadingHugeIsNotManual) {
    FakeSmc smc;
    smc.oneFan();
    smc.set("F0Md", "flt ", rawFloat(3e38f));
    SMCClient client;
    // A huge mode value is not manual, so setting a target first writes the mode key and then the
    // target, and the requested 2000 is returned.
    EXPECT_EQ(client.setFanTarget(0, 2000, false), 2000);
    EXPECT_EQ(smc.writes, (std::vector<std::string>{"F0Md", "F0Tg"}));
}

// A target key whose type carries no speed encoding is refused instead of
// being written as a cut-off float, before the fan is forced.
TEST(OddValuesTest, TargetOfAnotherTypeIsRefused) {
    FakeSmc smc;
    smc.oneFan("ui16");
    SMCClient client;
    try {
        client.setFanTarget(0, 2000, false);
        FAIL() << "no error";
    } catch (const SMCError& e) {
        EXPECT_EQ(e.kind(), SMCError::Kind::writeFailed);
        // This is the same text, with rc=-1 and smc=0x0, that the client gives for write lengths
        // it refuses before any device call.
        EXPECT_EQ(e.errorDescription(), "Failed to write SMC key 'F0Tg' (rc=-1, smc=0x0).");
    }
    // Nothing is written, not even the mode key.
    EXPECT_TRUE(smc.writes.empty());
    // The fan is left in automatic mode.
    EXPECT_EQ(client.readFans().at(0).mode, FanMode::auto_);
}

}  // namespace
}  // namespace kelvane
