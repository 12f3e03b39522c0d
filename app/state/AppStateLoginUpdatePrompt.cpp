// AppState: launch at login, the manual update check and the probe-ready prompt.
#include <exception>

#include "history/ThermalHistoryStore.hpp"
#include "state/AppState.hpp"
#include "state/LoginItemService.hpp"
#include "state/StateMessages.hpp"
#include "update/UpdateChecker.hpp"
#include "update/UpdateManifestURL.hpp"

namespace kelvane {

// MARK: Launch at login

void AppState::refreshLaunchAtLoginStatus() {
    bool enabled = false;
    try {
        enabled = loginItem_->status() == LoginItemService::Status::enabled;
    } catch (...) {
        // A status that cannot be read is not enabled.
    }
    setLaunchAtLoginValue(enabled);
}

void AppState::setLaunchAtLogin(bool enabled) {
    try {
        if (enabled) {
            loginItem_->register_();
        } else {
            loginItem_->unregister();
        }
    } catch (const std::exception& error) {
        // In the popover's banner and beside the switch that was used; the
        // switch then shows what really holds. A failure the application
        // words itself is in the interface's language, any other in the
        // platform's own wording after the application's words.
        const auto* own = dynamic_cast<const LoginItemError*>(&error);
        const BilingualText message = own ? StateMessages::loginItemFailed(*own)
                                          : StateMessages::loginItemFailed(QString::fromUtf8(error.what()));
        setLastError(message);
        setLaunchAtLoginError(message);
        refreshLaunchAtLoginStatus();
        return;
    }
    setLaunchAtLoginError(std::nullopt);
    setLaunchAtLoginValue(enabled);
}

// MARK: Update check

void AppState::checkForUpdates() {
    if (isCheckingUpdates_) return;
    setIsCheckingUpdates(true);
    std::string version = currentAppVersion().toStdString();
    std::string manifestURL = updateManifestURL();
    QPointer<AppState> weak(this);
    // Runs once, on the checker's thread; the result is published on the main thread.
    auto completion = [weak](UpdateCheckResult result) {
        deliverToMain(weak, [result = std::move(result)](AppState& self) {
            self.setUpdateCheckResult(result);
            self.setIsCheckingUpdates(false);
        });
    };
    if (updateTransport_) {
        UpdateChecker::checkMacOSUpdate(std::move(version), std::move(manifestURL), std::move(completion),
                                        updateTransport_);
    } else {
        UpdateChecker::checkMacOSUpdate(std::move(version), std::move(manifestURL), std::move(completion));
    }
}

// MARK: Probe-ready prompt

int AppState::recordedThermalMinutes() const { return historyStore_->recordedMinuteCount(); }

bool AppState::shouldShowProbeReadyPrompt() const {
    return menuBarTempDisplayMode_ == MenuBarTempDisplayMode::sensorsOnly && !hasSeenProbeReadyPrompt_ &&
           recordedThermalMinutes() >= probeReadyThresholdMinutes;
}

void AppState::enableMenuBarProbeFromPrompt() {
    setHasSeenProbeReadyPrompt(true);
    setMenuBarTempDisplayMode(MenuBarTempDisplayMode::both);
}

void AppState::dismissProbeReadyPrompt() { setHasSeenProbeReadyPrompt(true); }

}  // namespace kelvane
