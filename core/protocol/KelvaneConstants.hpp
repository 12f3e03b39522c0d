#pragma once

#include <cstdint>
#include <string_view>

namespace kelvane {

// Values the application, the daemon and the command-line tool must agree on.
//
// The paths below are where things live on an installed system. Nothing opens
// them as they stand: every place that touches one resolves it with
// kelvane::systemPath() (platform/sysroot), which moves it under KELVANE_ROOT
// when that is set. The daemon client's default, for one, is
// HelperIPCClient::defaultSocketPath().
struct KelvaneConstants {
    KelvaneConstants() = delete;

    static constexpr std::string_view appVersion = "1.1.0";
    static constexpr std::string_view releaseDate = "2026-12-11";

    static constexpr std::string_view bundleID = "app.vantrel.kelvane";
    static constexpr std::string_view helperLabel = "app.vantrel.kelvane.helper";

    static constexpr std::string_view socketPath = "/var/run/kelvane.sock";
    static constexpr std::string_view helperInstallDir = "/Library/Application Support/Kelvane";
    static constexpr std::string_view helperBinaryPath = "/Library/Application Support/Kelvane/kelvane-helper";
    static constexpr std::string_view launchDaemonPlistPath =
        "/Library/LaunchDaemons/app.vantrel.kelvane.helper.plist";

    // Our own web host; ".example" is reserved, so no third party answers
    // here: placeholders until the product has a host. The update check's
    // address can be set (update/UpdateManifestURL.hpp).
    static constexpr std::string_view storeURLString = "https://vantrel.example/apps/kelvane/";
    static constexpr std::string_view updateManifestURLString = "https://vantrel.example/updates/kelvane.json";
    static constexpr std::string_view supportEmail = "support@vantrel.example";

    static constexpr std::int64_t protocolVersion = 1;
    static constexpr double defaultEmergencyTempC = 92.0;
    static constexpr double watchdogTimeoutSeconds = 20.0;
};

// The derived values are stored whole; these keep them in step.
static_assert(KelvaneConstants::helperLabel.starts_with(KelvaneConstants::bundleID) &&
              KelvaneConstants::helperLabel.substr(KelvaneConstants::bundleID.size()) == ".helper");
static_assert(KelvaneConstants::helperBinaryPath.starts_with(KelvaneConstants::helperInstallDir) &&
              KelvaneConstants::helperBinaryPath.substr(KelvaneConstants::helperInstallDir.size()) ==
                  "/kelvane-helper");
static_assert(KelvaneConstants::launchDaemonPlistPath.starts_with("/Library/LaunchDaemons/") &&
              KelvaneConstants::launchDaemonPlistPath.ends_with(".plist") &&
              KelvaneConstants::launchDaemonPlistPath.substr(
                  23, KelvaneConstants::launchDaemonPlistPath.size() - 23 - 6) == KelvaneConstants::helperLabel);
static_assert(KelvaneConstants::storeURLString.starts_with("https://") &&
              KelvaneConstants::storeURLString.ends_with("/apps/kelvane/"));
static_assert(KelvaneConstants::updateManifestURLString.starts_with("https://") &&
              KelvaneConstants::updateManifestURLString.ends_with("/updates/kelvane.json"));

}  // namespace kelvane
