/*
 * Converts four-character key and type names to and from packed 32-bit codes, numbers to and from
 * the byte layouts of the value types typeSize knows, and byte buffers to and from hex text.
 * Integer and fixed-point types are stored big-endian, while "flt " is stored low byte first.
 * encodeValue and decodeValue use the same byte order for each type, so a value survives a round
 * trip within the type's precision and range.
 */
#include "SmcValue.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace kelvane::vsmc {

// The first character goes in the top byte. Short text is padded with spaces and anything past
// four characters is ignored, so "ui8" gives 0x75693820.
uint32_t fourCC(std::string_view text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        uint8_t byte = i < text.size() ? static_cast<uint8_t>(text[i]) : static_cast<uint8_t>(' ');
        code = (code << 8) | byte;
    }
    return code;
}

// Bytes outside printable ASCII show as '?', so the text is always four printable characters.
std::string fourCCText(uint32_t code) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = static_cast<uint8_t>(code >> (24 - 8 * i));
        text[static_cast<size_t>(i)] = byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?';
    }
    return text;
}

// Type strings must already be padded to four characters: "ui8" without its trailing space gets 0.
uint32_t typeSize(std::string_view type) {
    if (type == "flt " || type == "ui32") return 4;
    if (type == "fpe2" || type == "sp78" || type == "ui16") return 2;
    if (type == "ui8 ") return 1;
    return 0;
}

namespace {

// Saturating conversion that never hands NaN or an out-of-range double to an
// integer cast.
uint64_t clampUnsigned(double value, double max) {
    // +inf saturates to max, while NaN, -inf, zero and negatives give 0.
    if (!std::isfinite(value) || value <= 0) return value > 0 ? static_cast<uint64_t>(max) : 0;
    double rounded = std::round(value);
    return rounded >= max ? static_cast<uint64_t>(max) : static_cast<uint64_t>(rounded);
}

// Bytes of value above the requested size are dropped.
std::vector<uint8_t> bigEndian(uint64_t value, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    return bytes;
}

uint64_t readBigEndian(const std::vector<uint8_t>& bytes, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

std::optional<std::vector<uint8_t>> encodeValue(std::string_view type, double value) {
    if (type == "flt ") {
        uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
        return std::vector<uint8_t>{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                                    static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    }
    // fpe2 holds quarter units: 1200.0 encodes as 4800 = 0x12C0, saturating at 65535.
    if (type == "fpe2") return bigEndian(clampUnsigned(value * 4.0, 65535.0), 2);
    if (type == "sp78") {
        // sp78 is signed with 8 fraction bits: 45.5 becomes 11648 = 0x2D80 and -1.0 becomes
        // 0xFF00. Non-finite input encodes as 0, and clamping first keeps the int16 cast in range.
        double scaled = std::isfinite(value) ? std::round(value * 256.0) : 0.0;
        if (scaled > 32767.0) scaled = 32767.0;
        if (scaled < -32768.0) scaled = -32768.0;
        auto raw = static_cast<uint16_t>(static_cast<int16_t>(scaled));
        return bigEndian(raw, 2);
    }
    if (type == "ui8 ") return bigEndian(clampUnsigned(value, 255.0), 1);
    if (type == "ui16") return bigEndian(clampUnsigned(value, 65535.0), 2);
    if (type == "ui32") return bigEndian(clampUnsigned(value, 4294967295.0), 4);
    return std::nullopt;
}

std::optional<double> decodeValue(std::string_view type, const std::vector<uint8_t>& bytes) {
    uint32_t size = typeSize(type);
    // Bytes past the type's size are ignored.
    if (size == 0 || bytes.size() < size) return std::nullopt;
    if (type == "flt ") {
        uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
        return static_cast<double>(std::bit_cast<float>(bits));
    }
    if (type == "fpe2") return static_cast<double>(readBigEndian(bytes, 2)) / 4.0;
    // Reading the 16 bits as signed makes 0xFF00 decode to -1.0.
    if (type == "sp78") return static_cast<double>(static_cast<int16_t>(readBigEndian(bytes, 2))) / 256.0;
    return static_cast<double>(readBigEndian(bytes, size));
}

std::string toHex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0xF]);
    }
    return text;
}

// Takes an optional 0x prefix and then an even, non-empty run of hex digits in either case.
// "0xAB01" gives {0xab, 0x01}, while "abc" and "0x" give nullopt.
std::optional<std::vector<uint8_t>> fromHex(std::string_view text) {
    if (text.starts_with("0x") || text.starts_with("0X")) text.remove_prefix(2);
    if (text.empty() || text.size() % 2 != 0) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = nibble(text[i]);
        int low = nibble(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

}  // namespace kelvane::vsmc
