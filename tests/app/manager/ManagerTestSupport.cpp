/*
 * Builds the fixture that the manager tests share and the input helpers they drive widgets with.
 * ManagerRig seeds the fake hardware and fake daemon of a StateRig with the same fans and makes
 * the AppState. It then waits for the startup refresh, marks the manager window shown and waits
 * for the publish that this brings. The publish and SMC helpers change what the fakes report and
 * run one poll, so the new values are in the state when the call returns. The mouse and wheel
 * helpers deliver events synchronously through QApplication::sendEvent.
 */
#include "ManagerTestSupport.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include "state/SettingsKeys.hpp"

namespace kelvane::test {

// The fans go to both fakes and so are passed by name, while the readings are used once and moved.
ManagerRig::ManagerRig(std::vector<FanSnapshot> fans, std::vector<TemperatureReading> readings) {
    // Set before make() so that the AppState is built with the flag already in its settings.
    rig.settings->setValue(SettingsKeys::hasCompletedOnboarding, true);
    rig.hardware->setFans(fans);
    rig.hardware->setReadings(std::move(readings));
    rig.daemon->setFans(fans);
    state = rig.make();
    rig.waitForStartupRefresh(*state);
    // Shown, every poll publishes; the showing's own refresh is waited for
    // so it cannot land on top of what a test does next.
    QSignalSpy published(state.get(), &AppState::telemetryPublished);
    state->setManagerWindowVisible(true);
    EXPECT_TRUE(waitUntil([&] { return published.count() > 0; })) << "the showing's refresh did not arrive";
}

std::vector<FanSnapshot> ManagerRig::defaultFans() {
    return {makeFan(0, 1350, 6250, FanMode::auto_, 2300), makeFan(1, 1350, 6250, FanMode::auto_, 2500)};
}

std::vector<TemperatureReading> ManagerRig::defaultReadings() {
    return {makeReading("cpu_peak", 61.2), makeReading("gpu_avg", 48.4), makeReading("ssd_temp", 37.0)};
}

void ManagerRig::publish(std::vector<TemperatureReading> readings) {
    rig.hardware->setReadings(std::move(readings));
    rig.poll(*state);
}

void ManagerRig::publishFans(std::vector<FanSnapshot> fans) {
    rig.hardware->setFans(fans);
    rig.daemon->setFans(fans);
    rig.poll(*state);
}

void ManagerRig::loseSMC() {
    rig.hardware->smc = false;
    rig.hardware->setReadings({});
    rig.daemon->setFans(std::vector<FanSnapshot>{});
    rig.poll(*state);
}

void ManagerRig::regainSMC(std::vector<FanSnapshot> fans, std::vector<TemperatureReading> readings) {
    rig.hardware->smc = true;
    rig.hardware->setReadings(std::move(readings));
    rig.hardware->setFans(fans);
    rig.daemon->setFans(fans);
    rig.poll(*state);
}

// A linear search by id; it gives nullopt when no stored preset has the id.
std::optional<FanPreset> ManagerRig::stored(const Uuid& id) const {
    for (const FanPreset& preset : state->presets())
        if (preset.id == id) return preset;
    return std::nullopt;
}

// Records a test failure when the id is missing but still returns a default FanPreset, so the
// caller goes on without touching an empty optional.
FanPreset ManagerRig::storedCurve(const Uuid& id) const {
    const std::optional<FanPreset> preset = stored(id);
    EXPECT_TRUE(preset.has_value());
    return preset.value_or(FanPreset{});
}

// Gives an empty vector when the preset's mode is not a sensor curve.
std::vector<CurvePoint> pointsOf(const FanPreset& preset) {
    const auto* curve = preset.mode.as<PresetMode::SensorCurve>();
    return curve ? curve->points : std::vector<CurvePoint>();
}

namespace {

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    // The button that changed is always the left one; held gives the buttons that are down after
    // the event, left for a press and none for a release.
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

void press(QWidget& widget, QPointF at) {
    send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
}

void moveTo(QWidget& widget, QPointF at) {
    // No button changes, but left is held, so widgets see this as a drag rather than a hover.
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void release(QWidget& widget, QPointF at) {
    send(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

void wheel(QWidget& widget, int delta) {
    const QPointF at = QRectF(widget.rect()).center();
    // The angle delta is (0, delta) with no pixel delta; at 120 units per notch, -240 is two
    // notches toward the user.
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

CurvePoint point(double temperature, double fraction) {
    // A random id for each call keeps two points with equal coordinates distinct.
    return CurvePoint(Uuid::random(), temperature, fraction);
}

}  // namespace kelvane::test
