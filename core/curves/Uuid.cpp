/*
 * Makes, parses and prints 128-bit identifiers and lets nlohmann::json read and write them as
 * strings. random fills the 16 bytes from a per-thread 64-bit Mersenne Twister, then sets the
 * version and variant bits. parse and text convert between the bytes and the 36-character
 * hyphenated form, and from_json and to_json go through those two.
 */
#include "curves/Uuid.hpp"

#include <random>

#include <nlohmann/json.hpp>

namespace kelvane {

namespace {

constexpr std::size_t kTextLength = 36;

// The hyphen indices of the 36-character text: 8 hex digits, then groups of 4, 4, 4 and 12.
bool isHyphenPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::mt19937_64& generator() {
    // One generator per thread: no lock, and ids made on different threads
    // never share a sequence.
    thread_local std::mt19937_64 engine = [] {
        std::random_device device;
        // Eight draws from random_device, mixed by seed_seq, seed the whole engine state rather
        // than a single word.
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }();
    return engine;
}

}  // namespace

Uuid Uuid::random() {
    Uuid id;
    auto& engine = generator();
    for (std::size_t half = 0; half < 2; ++half) {
        std::uint64_t word = engine();
        for (std::size_t i = 0; i < 8; ++i) {
            // Each word fills its eight bytes least significant byte first.
            id.bytes[half * 8 + i] = static_cast<std::uint8_t>(word & 0xFF);
            word >>= 8;
        }
    }
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != kTextLength) return std::nullopt;
    Uuid id;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < kTextLength; ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int value = hexValue(text[i]);
        // Any non-hexadecimal character, such as a space or 'g', rejects the whole text.
        if (value < 0) return std::nullopt;
        auto& byte = id.bytes[nibble / 2];
        // An even nibble is the high half and overwrites the byte; an odd nibble ORs in the low
        // half. For text starting "A1", byte 0 becomes 0xA0 and then 0xA1.
        byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? value << 4 : byte | value);
        ++nibble;
    }
    return id;
}

std::string Uuid::text() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(kTextLength);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives the 8-4-4-4-12 grouping; the digits
        // come out upper case.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

void to_json(nlohmann::json& j, const Uuid& id) { j = id.text(); }

void from_json(const nlohmann::json& j, Uuid& id) {
    if (!j.is_string())
        throw nlohmann::json::type_error::create(302, std::string("type must be string, but is ") + j.type_name(), &j);
    const auto parsed = Uuid::parse(j.get_ref<const std::string&>());
    // A string of the wrong length or content raises other_error 501 rather than a type error.
    if (!parsed) throw nlohmann::json::other_error::create(501, "invalid UUID string", &j);
    id = *parsed;
}

}  // namespace kelvane
