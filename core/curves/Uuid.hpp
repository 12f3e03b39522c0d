#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvane {

// A 128-bit identifier of presets and curve points. Written as the canonical
// 36-character upper-case text with hyphens; read in either case.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A new random (version 4) id, from a per-thread generator seeded by the
    // operating system's random source.
    static Uuid random();
    // The id written in `text`, or nothing unless it is exactly
    // "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" with hexadecimal digits.
    static std::optional<Uuid> parse(std::string_view text);

    std::string text() const;

    auto operator<=>(const Uuid&) const = default;
};

void to_json(nlohmann::json& j, const Uuid& id);
// Throws nlohmann::json::exception unless the value is a valid UUID text.
void from_json(const nlohmann::json& j, Uuid& id);

}  // namespace kelvane
