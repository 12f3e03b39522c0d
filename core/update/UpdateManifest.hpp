#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "update/PlatformReleaseInfo.hpp"

namespace kelvane {

// A manifest that cannot be decoded; what() is a short English description.
class UpdateManifestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The published release manifest: one optional entry per platform.
struct UpdateManifest {
    std::optional<PlatformReleaseInfo> macos;
    std::optional<PlatformReleaseInfo> windows;

    bool operator==(const UpdateManifest&) const = default;

    // Strict decoding of downloaded bytes. An entry's required keys must be
    // text; optional keys absent, null or text. Unknown keys are ignored.
    // A malformed "windows" entry fails the whole document. Throws
    // UpdateManifestError.
    static UpdateManifest decode(std::string_view bytes);
};

// Absent entries are left out.
void to_json(nlohmann::json& j, const UpdateManifest& manifest);

}  // namespace kelvane
