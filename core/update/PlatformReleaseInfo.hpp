#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kelvane {

// One platform's entry in the release manifest.
struct PlatformReleaseInfo {
    std::string version;
    std::string releaseDate;  // shown as written, never parsed as a date
    std::string downloadUrl;
    std::optional<std::string> pageUrl;
    std::optional<std::string> notesZh;
    std::optional<std::string> notesEn;

    bool operator==(const PlatformReleaseInfo&) const = default;
};

// Absent optional fields are left out.
void to_json(nlohmann::json& j, const PlatformReleaseInfo& info);

}  // namespace kelvane
