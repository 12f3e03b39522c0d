/*
 * PanelRig builds a complete menu bar panel for tests. It marks onboarding done, applies the
 * layout and any extra settings, loads the fake fans, readings and daemon reachability, and builds
 * AppState, then a MenuBarView on top of it. The manager scene resolves to one widget held by the
 * rig, and each open is counted. show, hide and waitForPoll pump the Qt event loop and jump finite
 * animations to their end, so tests can read final geometry. Other helpers reach fan rows and
 * bars, map points and frames, and seed minute-long history buckets.
 */
#include "PopoverTestSupport.hpp"

#include <QAbstractAnimation>
#include <QApplication>
#include <QSignalSpy>
#include <QVariantAnimation>

#include "history/ThermalHistoryBucket.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "popover/FanBarRow.hpp"
#include "popover/FanSpeedSection.hpp"
#include "popover/InteractiveFanBar.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {

PanelRig::PanelRig(Options options) {
    rig.settings->setValue(SettingsKeys::hasCompletedOnboarding, true);
    rig.settings->setValue(SettingsKeys::menuBarLayoutStyle, QString::fromUtf8(options.layout.rawValue().data()));
    for (const auto& [key, value] : options.settings) rig.settings->setValue(key, value);
    rig.hardware->setFans(options.fans);
    rig.hardware->setReadings(options.readings);
    rig.daemon->setUnreachable(!options.daemonRunning);
    // A snapshot state is used as made, with no wait for the startup refresh.
    state = options.snapshot ? rig.makeSnapshot() : rig.make();
    if (!options.snapshot) rig.waitForStartupRefresh(*state);
    // managerStandIn is created on the first open and returned on every later one, and each open
    // adds one to managerOpens.
    router.addScene(WindowRouter::managerID, [this]() -> QWidget* {
        ++managerOpens;
        if (!managerStandIn) managerStandIn = std::make_unique<QWidget>();
        return managerStandIn.get();
    });
    router.setBringForward([](QWidget&) {});
    view = std::make_unique<MenuBarView>(*state, router);
}

PanelRig::~PanelRig() {
    // The view holds a reference to the state, so it goes first. Then the rig waits for any poll
    // still in flight before the state is destroyed.
    view.reset();
    if (state) {
        EXPECT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    }
}

void PanelRig::show() {
    QSignalSpy published(state.get(), &AppState::telemetryPublished);
    // Computed before show, because showing changes the popover's visibility. A refresh is
    // expected only when the popover was hidden and skipRestoreOnExit is false.
    const bool refreshes = !state->isPopoverVisible() && !state->skipRestoreOnExit();
    view->show();
    if (refreshes) {
        EXPECT_TRUE(waitUntil([&] { return published.count() > 0; })) << "no refresh on showing";
    }
    settle();
}

void PanelRig::hide() {
    view->hide();
    settle();
}

void PanelRig::settle() {
    // Four rounds let events posted by finished animations run in turn. Animations that loop
    // forever (loopCount −1) have no end and are left running.
    for (int round = 0; round < 4; ++round) {
        QApplication::processEvents();
        for (QVariantAnimation* animation : view->findChildren<QVariantAnimation*>())
            if (animation->state() == QAbstractAnimation::Running && animation->loopCount() != -1)
                animation->setCurrentTime(animation->totalDuration());
    }
    QApplication::processEvents();
}

void PanelRig::waitForPoll() {
    EXPECT_TRUE(waitUntil([&] { return !state->isPollInFlight(); })) << "the poll did not finish";
    settle();
}

FanBarRow& PanelRig::row(std::size_t index) const {
    const auto& rows = view->fanSpeeds()->rows();
    // Throws instead of indexing past the end, so a test with too few fans fails loudly.
    if (index >= rows.size()) throw std::out_of_range("no such fan row");
    return *rows[index];
}

InteractiveFanBar& PanelRig::bar(std::size_t index) const {
    return *row(index).bar();
}

QPoint PanelRig::pointOn(const InteractiveFanBar& bar, double fraction) {
    // The x coordinate is the rounded fraction of the width, and y is the vertical middle:
    // fraction 0.5 on a 200-wide bar gives (100, height / 2).
    return QPoint(static_cast<int>(std::lround(bar.width() * fraction)), bar.height() / 2);
}

QRect PanelRig::frameInView(const QWidget& child) const {
    return QRect(child.mapTo(view.get(), QPoint(0, 0)), child.size());
}

void recordMinutes(StateRig& rig, AppState& state, int minutes) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(rig.clock->now().time_since_epoch()).count();
    std::vector<ThermalHistoryBucket> buckets;
    // Floors now to the start of its minute; now = 1000 s gives 960. Three minutes then yield
    // buckets at 840, 900 and 960, oldest first, each 60 s long. Zero minutes gives none.
    const std::int64_t lastMinute = now / 60 * 60;
    for (int i = minutes - 1; i >= 0; --i)
        buckets.emplace_back(lastMinute - i * 60, 60, 55.0, 57.0, 53.0, 2400.0,
                             std::map<std::string, double>{{"cpu_peak", 55.0}});
    state.historyStore().replaceBucketsForPreview(std::move(buckets), {});
    // Bumps the revision by one after replacing the buckets.
    state.setHistoryRevision(state.historyRevision() + 1);
}

}  // namespace kelvane::test
