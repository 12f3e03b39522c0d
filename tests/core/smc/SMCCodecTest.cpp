/*
 * Pins down SMCCodec's conversions: four-character key names to and from 32-bit codes, type codes
 * to value formats, raw bytes to numbers for each format, and fan speeds to bytes. Decoding and
 * encoding are also checked together, so that speeds survive a round trip in both speed formats.
 */
#include "smc/SMCCodec.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = SMCValueFormat::Kind;

TEST(SMCCodecTest, FourCharacterCodes) {
    // The first character goes into the highest byte: 'F' is 0x46 at the top of 0x464E756D.
    EXPECT_EQ(SMCCodec::toFourCC("FNum"), 0x464E756Du);
    EXPECT_EQ(SMCCodec::fromFourCC(SMCCodec::toFourCC("FNum")), "FNum");
    // The trailing space is part of the name.
    EXPECT_EQ(SMCCodec::toFourCC("FS! "), 0x46532120u);
    EXPECT_EQ(SMCCodec::fromFourCC(0x46532120u), "FS! ");
    // Short names fill the low bytes only; long ones are cut to four.
    EXPECT_EQ(SMCCodec::toFourCC(""), 0u);
    EXPECT_EQ(SMCCodec::toFourCC("ab"), 0x6162u);
    // Only the first four characters count, so names that differ only in the fifth collide.
    EXPECT_EQ(SMCCodec::toFourCC("F10Mn"), SMCCodec::toFourCC("F10Mx"));
    // Non-ASCII in any byte position.
    EXPECT_EQ(SMCCodec::fromFourCC(0x80414243u), "????");
    EXPECT_EQ(SMCCodec::fromFourCC(0x414243FFu), "????");
    EXPECT_EQ(SMCCodec::fromFourCC(0x7F414243u), std::string("\x7F" "ABC"));
}

TEST(SMCCodecTest, FormatFromTypeCode) {
    const struct {
        const char* code;
        SMCValueFormat expected;
    } cases[] = {
        {"flt ", Kind::float32},
        {"fpe2", Kind::fpe2},
        {"sp78", Kind::sp78},
        {"ui8 ", Kind::uint8},
        {"ui16", Kind::uint16},
        {"ui32", Kind::uint32},
        // Exact match only: case and trailing spaces count.
        {"flt", SMCValueFormat::unknown("flt")},
        {"FPE2", SMCValueFormat::unknown("FPE2")},
        {"ui8", SMCValueFormat::unknown("ui8")},
        {"si16", SMCValueFormat::unknown("si16")},
        {"", SMCValueFormat::unknown("")},
    };
    // Matching is exact; any other code becomes an unknown format that keeps the original text.
    for (const auto& c : cases) EXPECT_EQ(SMCValueFormat::fromFourCC(c.code), c.expected) << '"' << c.code << '"';

    EXPECT_EQ(SMCValueFormat::unknown("abcd"), SMCValueFormat::unknown("abcd"));
    EXPECT_NE(SMCValueFormat::unknown("abcd"), SMCValueFormat::unknown("abce"));
    // An unknown format named fpe2 is not equal to the fpe2 kind, so an unknown code never passes
    // as a known one.
    EXPECT_NE(SMCValueFormat::unknown("fpe2"), SMCValueFormat(Kind::fpe2));
    EXPECT_EQ(SMCValueFormat::fromFourCC("zz  ").unknownCode(), "zz  ");
}

TEST(SMCCodecTest, DecodeDouble) {
    constexpr auto none = std::nullopt;
    const struct {
        const char* type;
        Bytes bytes;
        std::optional<double> expected;
    } cases[] = {
        {"fpe2", {0x17, 0x70}, 1500},
        {"fpe2", {0xFF, 0xFF}, 16383.75},
        {"fpe2", {0x17, 0x70, 0x99}, 1500},  // extra bytes ignored
        {"fpe2", {0x17}, none},
        {"sp78", {0xFF, 0x80}, -0.5},
        {"sp78", {0x32, 0x80}, 50.5},
        {"sp78", {0x80, 0x00}, -128},
        {"sp78", {0x32}, none},
        {"flt ", {0x00, 0x80, 0xBB, 0x44}, 1500},
        {"flt ", {0x00, 0x00, 0xC0, 0xBF}, -1.5},
        {"flt ", {0, 0}, none},
        {"flt ", {0x00, 0x00, 0xC0, 0x7F}, none},  // NaN
        {"flt ", {0x00, 0x00, 0x80, 0x7F}, none},  // +infinity
        {"flt ", {0x00, 0x00, 0x80, 0xFF}, none},  // -infinity
        {"ui8 ", {200, 1}, 200},
        {"ui8 ", {}, none},
        {"ui16", {1, 0}, 256},
        {"ui16", {0xFF, 0xFF}, 65535},
        {"ui16", {1}, none},
        {"ui32", {0x12, 0x34, 0x56, 0x78}, 0x12345678},
        {"ui32", {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0},
        {"ui32", {0, 0, 1}, none},
        {"ui8", {7}, none},  // missing trailing space: unknown
        {"si16", {0, 1}, none},
        {"????", {1, 2, 3, 4}, none},
    };
    // fpe2 is a big-endian unsigned count of quarters, so 0x1770 is 6000 and gives 1500. sp78 is
    // big-endian signed 256ths, so 0xFF80 is −128 and gives −0.5. ui16 and ui32 are big-endian,
    // and flt is a little-endian single. Too few bytes, a non-finite single or an unknown type
    // give nullopt, and extra bytes are ignored.
    for (const auto& c : cases) {
        EXPECT_EQ(SMCCodec::decodeDouble(c.type, c.bytes), c.expected)
            << '"' << c.type << "\" with " << c.bytes.size() << " bytes";
    }
}

TEST(SMCCodecTest, EncodeRPM) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const Bytes floatZero = {0, 0, 0, 0};
    const Bytes float1500 = {0x00, 0x80, 0xBB, 0x44};
    const Bytes floatMax = {0xFF, 0xFF, 0x7F, 0x7F};
    const struct {
        double rpm;
        SMCValueFormat format;
        Bytes expected;
    } cases[] = {
        {1500, Kind::fpe2, {0x17, 0x70}},
        {1500.9, Kind::fpe2, {0x17, 0x73}},  // 6003.6 truncated
        {0, Kind::fpe2, {0, 0}},
        {-5, Kind::fpe2, {0, 0}},
        {20000, Kind::fpe2, {0xFF, 0xFF}},
        {3e38, Kind::fpe2, {0xFF, 0xFF}},
        {std::numeric_limits<double>::max(), Kind::fpe2, {0xFF, 0xFF}},
        {nan, Kind::fpe2, {0, 0}},
        {inf, Kind::fpe2, {0, 0}},
        {-inf, Kind::fpe2, {0, 0}},
        {1500, Kind::float32, float1500},
        {-5, Kind::float32, floatZero},
        {nan, Kind::float32, floatZero},
        {inf, Kind::float32, floatZero},
        {1e300, Kind::float32, floatMax},  // saturates instead of overflowing the single
        // Every other format is written as a single too.
        {1500, Kind::uint16, float1500},
        {1500, Kind::sp78, float1500},
        {1500, SMCValueFormat::unknown("abcd"), float1500},
    };
    // fpe2 stores rpm × 4, truncated and clamped to 0..0xFFFF, so 20000 and 3e38 saturate while
    // NaN and both infinities become 0. float32 turns negatives and non-finite values into 0 and
    // caps large finite values at the largest single. Every other format is written as a
    // little-endian single.
    for (const auto& c : cases) EXPECT_EQ(SMCCodec::encodeRPM(c.rpm, c.format), c.expected) << c.rpm;
}

TEST(SMCCodecTest, SpeedsRoundTrip) {
    const struct {
        const char* type;
        SMCValueFormat format;
    } formats[] = {{"fpe2", Kind::fpe2}, {"flt ", Kind::float32}};
    for (const auto& f : formats) {
        // These are multiples of 0.25 up to 16383.75, the largest fpe2 value, so both formats hold
        // them exactly.
        for (const double rpm : {0.0, 1200.0, 1500.25, 2400.5, 6000.0, 16383.75}) {
            EXPECT_EQ(SMCCodec::decodeDouble(f.type, SMCCodec::encodeRPM(rpm, f.format)), rpm) << f.type << ' ' << rpm;
        }
    }
}

}  // namespace
}  // namespace kelvane
