#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "curves/FanPreset.hpp"
#include "state/AppState.hpp"
#include "support/Widgets.hpp"

namespace kelvane::test {

// A real AppState on fake hardware (two fans, a few readings) and a fake
// daemon that answers, with the manager window counted as shown so every
// poll publishes what it read.
struct ManagerRig {
    explicit ManagerRig(std::vector<FanSnapshot> fans = defaultFans(),
                        std::vector<TemperatureReading> readings = defaultReadings());

    static std::vector<FanSnapshot> defaultFans();
    static std::vector<TemperatureReading> defaultReadings();

    // The hardware reads these from now on; a poll publishes them.
    void publish(std::vector<TemperatureReading> readings);
    void publishFans(std::vector<FanSnapshot> fans);
    // AppleSMC out of reach: neither the hardware nor the daemon has fans or
    // readings; a poll publishes it. Then back, with these.
    void loseSMC();
    void regainSMC(std::vector<FanSnapshot> fans = defaultFans(),
                   std::vector<TemperatureReading> readings = defaultReadings());
    // The stored preset with this id.
    std::optional<FanPreset> stored(const Uuid& id) const;
    FanPreset storedCurve(const Uuid& id) const;

    StateRig rig;
    std::unique_ptr<AppState> state;
};

// The size the manager window gives a tab.
inline const QSize kTabSize(680, 551);

// A curve point with a fresh id.
CurvePoint point(double temperature, double fraction);

// Mouse events at a point in `widget` (left button), for drags.
void press(QWidget& widget, QPointF at);
void moveTo(QWidget& widget, QPointF at);
void release(QWidget& widget, QPointF at);
// A wheel notch over `widget` at its centre.
void wheel(QWidget& widget, int delta);

// The first descendant of `root` of type T (with `name` as object name when given).
template <class T>
T* find(QWidget& root, const char* name = nullptr) {
    return name ? root.findChild<T*>(QString::fromLatin1(name)) : root.findChild<T*>();
}

// The points of a sensor-curve preset.
std::vector<CurvePoint> pointsOf(const FanPreset& preset);

}  // namespace kelvane::test
