#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// Where the update check reads the release manifest.

// Set to an address to check against another manifest (a mirror, a test
// server); it must be https like any other.
inline constexpr std::string_view kUpdateManifestURLVariable = "KELVANE_UPDATE_MANIFEST_URL";

// The build's address: the CMake option KELVANE_UPDATE_MANIFEST_URL, or the
// product's own (KelvaneConstants::updateManifestURLString) when it is empty.
std::string_view buildUpdateManifestURL();

// The environment's address when it is set and not empty, else the build's.
std::string updateManifestURL();

}  // namespace kelvane
