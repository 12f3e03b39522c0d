/*
 * Checks that each SMCError factory sets the kind and builds the message returned by both
 * errorDescription() and what(). It also checks that the key, return code, device result and fan
 * index travel with a copied error.
 */
#include "smc/SMCError.hpp"

#include <string>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(SMCErrorTest, DescriptionsAndKinds) {
    using Kind = SMCError::Kind;
    // The device result prints as lower-case hex without padding, so 0x0A becomes 0xa, and the fan
    // index accepts values beyond 32 bits.
    const struct {
        SMCError error;
        Kind kind;
        const char* text;
    } cases[] = {
        {SMCError::keyNotFound("F0Tg"), Kind::keyNotFound, "SMC key 'F0Tg' not found."},
        {SMCError::keyNotFound("FS! "), Kind::keyNotFound, "SMC key 'FS! ' not found."},
        {SMCError::readFailed("F0Ac", -2, 0x85), Kind::readFailed, "Failed to read SMC key 'F0Ac' (rc=-2, smc=0x85)."},
        {SMCError::readFailed("F0Ac", -536870212, 0), Kind::readFailed,
         "Failed to read SMC key 'F0Ac' (rc=-536870212, smc=0x0)."},
        {SMCError::writeFailed("F1Md", -2, 0x0A), Kind::writeFailed,
         "Failed to write SMC key 'F1Md' (rc=-2, smc=0xa)."},
        {SMCError::writeFailed("Ftst", -1, 0xFF), Kind::writeFailed,
         "Failed to write SMC key 'Ftst' (rc=-1, smc=0xff)."},
        {SMCError::invalidFanIndex(3), Kind::invalidFanIndex, "Fan index 3 out of range."},
        {SMCError::invalidFanIndex(-1), Kind::invalidFanIndex, "Fan index -1 out of range."},
        {SMCError::invalidFanIndex(4294967296), Kind::invalidFanIndex, "Fan index 4294967296 out of range."},
        {SMCError::openFailed(), Kind::openFailed, "Unable to open AppleSMC IOKit service."},
        {SMCError::unlockTimeout(), Kind::unlockTimeout, "Timed out waiting for AppleSMC thermal unlock (Ftst)."},
        // A wait that ran out on a key refusing for its own reason says that reason.
        {SMCError::unlockTimeout(SMCError::writeFailed("F1Md", -2, 0x86)), Kind::unlockTimeout,
         "Failed to write SMC key 'F1Md' (rc=-2, smc=0x86)."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        EXPECT_EQ(c.error.errorDescription(), c.text);
        // what() holds the same text, so std::exception handlers show the same message.
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

TEST(SMCErrorTest, CarriesPayloadAndSurvivesCopies) {
    const SMCError original = SMCError::writeFailed("F0Tg", -2, 0x86);
    const SMCError copy = original;  // errors are thrown and caught by value
    EXPECT_EQ(copy.key(), "F0Tg");
    EXPECT_EQ(copy.code(), -2);
    EXPECT_EQ(copy.result(), 0x86);
    EXPECT_STREQ(copy.what(), original.what());
    // invalidFanIndex keeps the index it was given.
    EXPECT_EQ(SMCError::invalidFanIndex(12).index(), 12);
}

}  // namespace
}  // namespace kelvane
