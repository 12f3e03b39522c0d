#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QPoint>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "popover/MenuBarView.hpp"
#include "state/AppState.hpp"
#include "state/WindowRouter.hpp"

namespace kelvane {
class FanBarRow;
class InteractiveFanBar;
}

namespace kelvane::test {

// The popover panel on a real AppState with fake hardware and daemon: the
// fans and readings of the test, the daemon running or not, the settings the
// test stores before the start. The manager window scene only counts how
// often it was opened.
struct PanelRig {
    struct Options {
        std::vector<FanSnapshot> fans = {makeFan(0, 1350, 6000, FanMode::auto_, 2360),
                                         makeFan(1, 1400, 6250, FanMode::auto_, 2480)};
        std::vector<TemperatureReading> readings = {makeReading("cpu_peak", 64.2), makeReading("gpu_avg", 52.3),
                                                    makeReading("soc_die", 57.9)};
        bool daemonRunning = true;
        MenuBarLayoutStyle layout = MenuBarLayoutStyle::compactWide;
        // Stored settings (key, value) for the start.
        std::vector<std::pair<QString, QVariant>> settings;
        bool snapshot = false;
    };

    PanelRig() : PanelRig(Options{}) {}
    explicit PanelRig(Options options);
    ~PanelRig();

    // Shows the panel as its own window and waits for the refresh its
    // first showing starts (none in snapshot mode).
    void show();
    void hide();
    // Runs pending events and ends running animations (hover, reveal, fill).
    void settle();
    // Waits for any poll a forced action started.
    void waitForPoll();

    FanBarRow& row(std::size_t index) const;
    InteractiveFanBar& bar(std::size_t index) const;
    // A point on bar `index` at `fraction` of its width, in the bar's coordinates.
    static QPoint pointOn(const InteractiveFanBar& bar, double fraction);
    // Where `child` lies in the panel.
    QRect frameInView(const QWidget& child) const;

    StateRig rig;
    std::unique_ptr<AppState> state;
    WindowRouter router;
    int managerOpens = 0;
    std::unique_ptr<QWidget> managerStandIn;
    std::unique_ptr<MenuBarView> view;
};

// Buckets of `minutes` recorded minutes up to the rig's clock, so the
// history counts them.
void recordMinutes(StateRig& rig, AppState& state, int minutes);

}  // namespace kelvane::test
