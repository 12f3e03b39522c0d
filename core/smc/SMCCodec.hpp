#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "smc/SMCValueFormat.hpp"

namespace kelvane {

// Conversions between SMC key names, type codes and value bytes.
struct SMCCodec {
    // The first four bytes of the key, first byte most significant. Longer
    // names are cut to four characters; shorter ones fill only the low bytes.
    static uint32_t toFourCC(std::string_view key);
    // Four ASCII characters, most significant byte first; "????" when any
    // byte is not ASCII.
    static std::string fromFourCC(uint32_t code);

    // The value as a number, or nothing for an unknown type, too few bytes,
    // or a non-finite float.
    static std::optional<double> decodeDouble(std::string_view type, std::span<const uint8_t> bytes);

    // A fan speed in the key's format: two big-endian bytes of rpm x 4 for
    // fpe2, a little-endian IEEE single for everything else. Negative or
    // non-finite speeds become 0; large ones saturate.
    static std::vector<uint8_t> encodeRPM(double rpm, const SMCValueFormat& format);
};

}  // namespace kelvane
