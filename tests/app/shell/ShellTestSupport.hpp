#pragma once

#include "StateTestSupport.hpp"
#include "shell/KelvaneApp.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {

// The application's options on `rig`'s services, the tour already done, with
// a system tray or without one.
inline KelvaneApp::Options appOptions(StateRig& rig, bool tray) {
    rig.settings->setValue(SettingsKeys::hasCompletedOnboarding, true);
    KelvaneApp::Options options;
    options.services = rig.services();
    options.trayAvailable = tray;
    return options;
}

}  // namespace kelvane::test
