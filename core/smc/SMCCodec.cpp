/*
 * Converts between SMC key names and their 32-bit codes, and between value bytes and numbers.
 * decodeDouble picks a layout from the type's format, and encodeRPM writes a speed in one of two
 * layouts. Float singles are read and written low byte first; every other multi-byte layout is
 * high byte first.
 */
#include "smc/SMCCodec.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvane {

uint32_t SMCCodec::toFourCC(std::string_view key) {
    uint32_t result = 0;
    // Each character shifts the earlier ones up a byte, so "AB" gives 0x4142.
    for (const char c : key.substr(0, 4)) result = result * 256 + static_cast<uint8_t>(c);
    return result;
}

std::string SMCCodec::fromFourCC(uint32_t code) {
    std::string name(4, '\0');
    for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<uint8_t>(code >> (24 - 8 * i));
        // One non-ASCII byte replaces the whole name, not just that character.
        if (byte > 127) return "????";
        name[static_cast<size_t>(i)] = static_cast<char>(byte);
    }
    return name;
}

std::optional<double> SMCCodec::decodeDouble(std::string_view type, std::span<const uint8_t> bytes) {
    // Only called after a size check has ensured at least two bytes.
    const auto be16 = [&] { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); };
    switch (SMCValueFormat::fromFourCC(type).kind()) {
        case SMCValueFormat::Kind::float32: {
            if (bytes.size() < 4) return std::nullopt;
            const uint32_t bits = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                  uint32_t{bytes[3]} << 24;
            const double value = std::bit_cast<float>(bits);
            if (!std::isfinite(value)) return std::nullopt;
            return value;
        }
        case SMCValueFormat::Kind::fpe2:
            if (bytes.size() < 2) return std::nullopt;
            // Quarter-rpm units: bytes 0x1F 0x40 give 8000 / 4 = 2000.
            return be16() / 4.0;
        case SMCValueFormat::Kind::sp78:
            if (bytes.size() < 2) return std::nullopt;
            // Signed value with eight fraction bits: 0xFF80 gives -128 / 256 = -0.5.
            return static_cast<int16_t>(be16()) / 256.0;
        case SMCValueFormat::Kind::uint8:
            if (bytes.empty()) return std::nullopt;
            return bytes[0];
        case SMCValueFormat::Kind::uint16:
            if (bytes.size() < 2) return std::nullopt;
            return be16();
        case SMCValueFormat::Kind::uint32:
            if (bytes.size() < 4) return std::nullopt;
            return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | uint32_t{bytes[3]};
        case SMCValueFormat::Kind::unknown:
            return std::nullopt;
    }
    // Reached only by a kind value outside the listed enumerators.
    return std::nullopt;
}

std::vector<uint8_t> SMCCodec::encodeRPM(double rpm, const SMCValueFormat& format) {
    if (!std::isfinite(rpm) || rpm < 0) rpm = 0;
    if (format.kind() == SMCValueFormat::Kind::fpe2) {
        // Clamped as a double first, so the integer conversion is always defined.
        const auto v = static_cast<uint16_t>(std::clamp(rpm * 4, 0.0, 65535.0));
        return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v & 0xFF)};
    }
    // Capping at the float maximum keeps a huge speed from becoming infinity.
    const auto single = static_cast<float>(std::min(rpm, static_cast<double>(std::numeric_limits<float>::max())));
    const auto bits = std::bit_cast<uint32_t>(single);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

}  // namespace kelvane
