#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::vsmc {

// Key names and type codes are four ASCII characters packed first character
// most significant; the device's own small codec for the value types it holds.
uint32_t fourCC(std::string_view text);
std::string fourCCText(uint32_t code);

// Byte size of a value type the device knows; 0 for any other type.
uint32_t typeSize(std::string_view type);

// A number as the bytes of the given type (size from typeSize). Integer types
// round to the nearest and saturate; nullopt for a type without a codec.
std::optional<std::vector<uint8_t>> encodeValue(std::string_view type, double value);
std::optional<double> decodeValue(std::string_view type, const std::vector<uint8_t>& bytes);

std::string toHex(const uint8_t* bytes, size_t count);
std::optional<std::vector<uint8_t>> fromHex(std::string_view text);

}  // namespace kelvane::vsmc
