/*
 * Picks the manifest address at run time: a non-empty environment variable wins, then the
 * build-configured address, then the product constant.
 */
#include "update/UpdateManifestURL.hpp"

#include <cstdlib>

#include "protocol/KelvaneConstants.hpp"
#include "update/UpdateManifestBuildURL.hpp"

namespace kelvane {

std::string_view buildUpdateManifestURL() {
    return kConfiguredUpdateManifestURL.empty() ? KelvaneConstants::updateManifestURLString
                                                : kConfiguredUpdateManifestURL;
}

std::string updateManifestURL() {
    const std::string variable(kUpdateManifestURLVariable);
    const char* set = std::getenv(variable.c_str());
    // An empty variable counts as unset, so it falls back to the build's address.
    if (set != nullptr && *set != '\0') return set;
    return std::string(buildUpdateManifestURL());
}

}  // namespace kelvane
