#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QSignalSpy>
#include <QTimer>

#include "StateTestSupport.hpp"
#include "popover/MenuBarView.hpp"
#include "popover/PopoverDraftState.hpp"
#include "shell/KelvaneApp.hpp"
#include "shell/PopoverHost.hpp"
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

// The application with a tray and much to show in its panel: no daemon (its
// prompt shows, for there are fans to set) and sixteen readings; one poll
// done, the timer stopped.
struct TallPanelApp {
    TallPanelApp() {
        rig.daemon->setUnreachable(true);
        rig.hardware->setFans({makeFan(0, 1200, 6000)});
        std::vector<TemperatureReading> readings;
        for (int i = 0; i < 16; ++i) readings.push_back(makeReading("s" + std::to_string(i), 40 + i));
        rig.hardware->setReadings(readings);
        app = std::make_unique<KelvaneApp>(appOptions(rig, true));
        app->state().pollTimer()->stop();
        rig.poll(app->state());
    }

    MenuBarView& view() const { return static_cast<MenuBarView&>(*app->popover().content()); }

    // Opens the panel under `icon` with all there is to show (set while it
    // is closed, so nothing slides): the daemon's prompt, every sensor and an
    // error; true once its refresh is published and it has its height.
    bool openFull(const QRect& icon) {
        AppState& state = app->state();
        state.setLastError(QStringLiteral("The install script failed."));
        view().drafts().setShowAllSensors(true);
        QSignalSpy refreshed(&state, &AppState::telemetryPublished);
        app->popover().showUnder(icon);
        const bool open =
            waitUntil([&] { return refreshed.count() > 0 && view().height() == view().sizeHint().height(); });
        QApplication::processEvents();
        return open;
    }

    StateRig rig;
    std::unique_ptr<KelvaneApp> app;
};

}  // namespace kelvane::test
