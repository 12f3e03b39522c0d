/*
 * Checks that Uuid::parse accepts only the 36-character hyphenated hex form, in either case, and
 * that text() writes it back in upper case. The bytes are filled in reading order. Uuid::random is
 * checked to produce version-4 ids that differ from each other and survive a text round trip.
 */
#include "curves/Uuid.hpp"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

TEST(Uuid, ParsesEitherCaseAndWritesCanonicalUpperCase) {
    const auto upper = Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    const auto lower = Uuid::parse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    ASSERT_TRUE(upper && lower);
    EXPECT_EQ(*upper, *lower);
    EXPECT_EQ(upper->text(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    // bytes[0] comes from the first two hex digits and bytes[15] from the last two.
    EXPECT_EQ(upper->bytes[0], 0x0A);
    EXPECT_EQ(upper->bytes[15], 0xF9);
}

// Each text here is close to the valid form but off by length, by hyphen position or by one
// character, and every one of them must be rejected.
TEST(Uuid, RejectsAnythingButTheHyphenatedForm) {
    const char* cases[] = {
        "",
        "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F",    // 35 characters
        "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F90",  // 37 characters
        "0A1B2C3D4E5F-6071-8293-A4B5C6D7E8F9A",   // hyphen missing
        "0A1B2C3D-4E5F6-071-8293-A4B5C6D7E8F9",   // hyphen moved
        "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8G9",   // not a hex digit
        " A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
        "{A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}",
        "+A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9",
    };
    for (const char* text : cases) EXPECT_FALSE(Uuid::parse(text)) << text;
    // This string has the full 36 characters but ends in a NUL, so length alone must not let it
    // through.
    EXPECT_FALSE(Uuid::parse(std::string("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F\0", 36)));
}

TEST(Uuid, RandomIdsAreVersion4AndDistinct) {
    std::set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        const Uuid id = Uuid::random();
        const std::string text = id.text();
        // Index 14 is the first digit of the third group, which holds the version number.
        EXPECT_EQ(text[14], '4') << text;
        // Index 19 starts the fourth group. Its top two bits are 10, so the digit is one of 8, 9,
        // A or B.
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(Uuid::parse(text), id);
        seen.insert(id);
    }
    // All 1000 ids must be different, since any repeat would shrink the set.
    EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace kelvane
